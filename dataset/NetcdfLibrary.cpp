#include "dataset/NetcdfLibrary.h"

#include "dataset/NetcdfFile.h"

#include <string>

#include <dlfcn.h>

namespace tarnwick {

const NetcdfLibrary &netcdf() {
    static const NetcdfLibrary library = [] {
        constexpr const char *soname = TARNWICK_NETCDF_SONAME;
        void *handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            throw NetcdfFault(std::string("the NetCDF C library cannot be loaded (") + ::dlerror() +
                              "); install the package that holds " + soname);
        // HDF5 closes what is open at exit; a file whose close failed on a
        // full disk is left half freed by NetCDF, and that close crashes.
        // Every file is closed here before the program ends, so it has none.
        using NoCloseAtExit = int (*)();
        if (const auto noCloseAtExit =
                reinterpret_cast<NoCloseAtExit>(::dlsym(handle, "H5dont_atexit")))
            (void)noCloseAtExit();
        NetcdfLibrary calls;
#define TARNWICK_NETCDF_LOAD(name)                                                                 \
    calls.name = reinterpret_cast<decltype(calls.name)>(::dlsym(handle, "nc_" #name));             \
    if (calls.name == nullptr)                                                                     \
        throw NetcdfFault(std::string(soname) + " has no nc_" #name ": a NetCDF C library of "     \
                                                "another version");
        TARNWICK_NETCDF_CALLS(TARNWICK_NETCDF_LOAD)
#undef TARNWICK_NETCDF_LOAD
        return calls;
    }();
    return library;
}

} // namespace tarnwick
