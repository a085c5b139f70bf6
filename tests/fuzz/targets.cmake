# The fuzz targets: name, inputs per CTest run, what they link. The runs
# keep each target's CTest run to a few seconds.
zev_fuzz(explib RUNS 30000 LIBS zev_explib
         ARGS -max_len=200 -dict=${CMAKE_CURRENT_SOURCE_DIR}/explib/explib.dict)
zev_fuzz(pricefile RUNS 600 LIBS zev_secdb)
zev_fuzz(index RUNS 400 LIBS zev_secdb)
zev_fuzz(vendor RUNS 400 LIBS zev_secdb KADMOS32)
zev_fuzz(archive RUNS 3000 LIBS zev_secdb zev_shell zev_mfc zev_vcl)
zev_fuzz(storage RUNS 600 LIBS zev_storage)
zev_fuzz(profile RUNS 400 LIBS zev_win32)
zev_fuzz(rescomp RUNS 1000 LIBS zev_rescomp zev_base)
zev_fuzz(dde RUNS 3000 LIBS zev_pager zev_win32 ARGS -max_len=4096)
file(GLOB client_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Client/*.cpp)
zev_fuzz(wire RUNS 300 LIBS zev_net zev_crypto zev_win32 zev_base
         SOURCES ${client_sources} RESOURCES ${PROJECT_SOURCE_DIR}/Client/client.zrc)
