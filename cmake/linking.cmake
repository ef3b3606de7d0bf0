# What the dynamic loader does before main() is start-up time. Only the libraries a binary of ours calls
# become its run-time dependencies (a library named on the link line for another's sake is not loaded, nor
# searched by every symbol lookup), and a shared module of ours exports only what it marks for export.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
add_link_options(LINKER:--as-needed)
