#!/bin/sh
# CheckDriverExports.sh <plug-in>...: each plug-in exports what DriverExports.map lists and nothing else: the entry
# points, the storage constant where its entry carries it, and the data of Asio's thread call stack (nm -D, demangled).
stack='boost::asio::detail::call_stack<boost::asio::detail::thread_context, boost::asio::detail::thread_info_base>'
status=0
for plugin in "$@"; do
    exports=$(nm -D --defined-only -C "$plugin" | cut -d' ' -f3-)
    stray=$(printf '%s\n' "$exports" | grep -v -x -F -e initModule -e getModule -e finiModule -e DEFAULT_ALLOABLE_OFFSET \
        -e "$stack::top_" -e "guard variable for $stack::top_" -e "boost::asio::detail::keyword_tss_ptr<$stack::context>::value_")
    if [ -n "$stray" ]; then
        printf '%s exports more than the map lists:\n%s\n' "$plugin" "$stray"
        status=1
    fi
    for needed in initModule getModule "$stack::top_" "guard variable for $stack::top_" \
        "boost::asio::detail::keyword_tss_ptr<$stack::context>::value_"; do
        if ! printf '%s\n' "$exports" | grep -q -x -F "$needed"; then
            printf '%s does not export %s\n' "$plugin" "$needed"
            status=1
        fi
    done
done
exit $status
