# Sanitizer builds instrument every target of the project, tests included.
if(LUNVEK_ASAN)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(LUNVEK_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
# Sanitizer builds check the code, they never ship: -O1, as the sanitizers advise, and line tables only (-g1;
# a report's stack still names files and lines) build in about 60 % of RelWithDebInfo's time. Given after the
# build type's flags, these win.
if(LUNVEK_ASAN OR LUNVEK_TSAN)
    add_compile_options(-O1 -g1)
endif()
