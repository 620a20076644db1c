// orlan-msi-run: plays the installer's part for a custom-action library.
//
//   orlan-msi-run <library> <export> [<text>]
//
// Opens an installer session, loads the library, binds the export by name and
// calls it: `invokeCmdCommand` with the text (null when none is given), any
// other export as a custom action with the session's handle. Prints the
// export's result, then each property the session holds as "NAME=value".
// Exit code 0 when the export ran, 1 when it could not be bound, 2 for a usage
// error.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "MsiSession.h"

namespace {

const char* const USAGE = "usage: orlan-msi-run <library> <export> [<text>]\n"
                          "  invokeCmdCommand takes the text; any other export is called with the session's handle\n";
const char* const COMMAND_EXPORT = "invokeCmdCommand";

using CommandFunction = int (*)(const char*);
using CustomAction = UINT (*)(MSIHANDLE);

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << USAGE;
        return 2;
    }
    const std::string exportName = argv[2];
    const bool command = exportName == COMMAND_EXPORT;
    if (!command && argc == 4) {
        std::cerr << "orlan-msi-run: " << exportName << " takes no text\n" << USAGE;
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::cerr << "orlan-msi-run: " << dlerror() << '\n';
        return 1;
    }
    void* symbol = dlsym(library, exportName.c_str());
    if (symbol == nullptr) {
        std::cerr << "orlan-msi-run: " << argv[1] << ": no export '" << exportName << "'\n";
        dlclose(library);
        return 1;
    }

    OrlanMsi::Session session;
    long result;
    if (command)
        result = reinterpret_cast<CommandFunction>(symbol)(argc == 4 ? argv[3] : nullptr);
    else
        result = reinterpret_cast<CustomAction>(symbol)(session.handle());
    std::cout << result << '\n';
    for (const auto& [name, value] : OrlanMsi::properties(session.handle()))
        std::cout << name << '=' << value << '\n';
    dlclose(library);
    return 0;
}
