#include <dlfcn.h>

#include <string>

#include "database_options.h"
#include "server_support.h"

namespace cli {

const ServerSupport& serverSupport() {
    // Found through the program's run path: beside it in the build, in its private library folder
    // once installed. Never unloaded: what it made may live until the program ends.
    static const ServerSupport* const support = []() -> const ServerSupport* {
        void* module = dlopen(kServerSupportModule, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) return nullptr;
        using Entry = const ServerSupport* (*)();
        const auto entry = reinterpret_cast<Entry>(dlsym(module, kServerSupportEntry));
        return entry != nullptr ? entry() : nullptr;
    }();
    if (support == nullptr) {
        throw CannotOpen(
            std::string("server support is not installed or is damaged: cannot load ") +
            kServerSupportModule +
            ", which postgresql://, mysql://, sqlite:/// and odbc:// addresses need");
    }
    return *support;
}

}  // namespace cli
