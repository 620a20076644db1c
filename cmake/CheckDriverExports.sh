#!/bin/sh
# CheckDriverExports.sh <plug-in>...: each plug-in exports what DriverExports.map lists and nothing else, Asio's
# thread call stack included (nm -D, demangled).
status=0
for plugin in "$@"; do
    exports=$(nm -D --defined-only -C "$plugin" | cut -d' ' -f3-)
    stray=$(printf '%s\n' "$exports" | grep -v -x -e initModule -e getModule -e finiModule -e DEFAULT_ALLOABLE_OFFSET |
        grep -v -e 'boost::asio::detail::call_stack<' -e 'boost::asio::detail::keyword_tss_ptr<')
    if [ -n "$stray" ]; then
        printf '%s exports more than the map lists:\n%s\n' "$plugin" "$stray"
        status=1
    fi
    for needed in initModule getModule \
        'boost::asio::detail::call_stack<boost::asio::detail::thread_context, boost::asio::detail::thread_info_base>::top_'; do
        if ! printf '%s\n' "$exports" | grep -q -x -F "$needed"; then
            printf '%s does not export %s\n' "$plugin" "$needed"
            status=1
        fi
    done
done
exit $status
