#pragma once

#include <netcdf.h>

namespace tarnwick {

// The NetCDF C library's calls, loaded when the first NetCDF file is made.
// Linked in, the library and the forty it brings (HDF5, curl, TLS,
// Kerberos) would be loaded at every start of tarnwick-run, some ten
// milliseconds each time, for the few runs that write NetCDF.
#define TARNWICK_NETCDF_CALLS(call)                                                                \
    call(initialize) call(strerror) call(create) call(close) call(redef) call(enddef)              \
        call(def_dim) call(def_var) call(def_var_deflate) call(def_var_chunking)                   \
            call(def_var_fill) call(put_att_text) call(put_att_int) call(put_att_double)           \
                call(put_var_int) call(put_var_double) call(put_vara_double) call(put_var1_double) \
                    call(sync)

struct NetcdfLibrary {
#define TARNWICK_NETCDF_POINTER(name) decltype(&::nc_##name) name = nullptr;
    TARNWICK_NETCDF_CALLS(TARNWICK_NETCDF_POINTER)
#undef TARNWICK_NETCDF_POINTER
};

// The library, loaded on the first call; throws NetcdfFault saying why it
// cannot be, and tries again on the next call.
const NetcdfLibrary &netcdf();

} // namespace tarnwick
