# Every target of ours compiles with the same strict warnings. They fail the build only where we ask for it
# (scripts/test, the fuzz build): a packager's flags or a newer compiler may warn where ours does not, and a
# warning must not stop their build.
option(LUNVEK_WERROR "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra)
if(LUNVEK_WERROR)
    add_compile_options(-Werror)
endif()
