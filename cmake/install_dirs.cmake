# Where an installed Lunvek keeps its parts (GNU install directories, relative to the prefix). The programs
# find their module and data relative to themselves, so an installed tree works wherever it was unpacked.
include(GNUInstallDirs)
set(LUNVEK_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/lunvek)
set(LUNVEK_DATA_DIR ${CMAKE_INSTALL_DATADIR}/lunvek)
set(LUNVEK_LIBEXEC_DIR ${CMAKE_INSTALL_LIBEXECDIR}/lunvek)

# The path from one installed folder to another, e.g. from bin to lib/lunvek: "../lib/lunvek".
function(lunvek_install_path_between out from to)
    foreach(end from to)
        if(NOT IS_ABSOLUTE "${${end}}")
            set(${end} "${CMAKE_INSTALL_PREFIX}/${${end}}")
        endif()
    endforeach()
    file(RELATIVE_PATH path "${from}" "${to}")
    set(${out} ${path} PARENT_SCOPE)
endfunction()
