# The sites the program talks to are build settings: the program reads no configuration at run time.
# The defaults point at lunvek-site on loopback, which scripts/run starts.
set(LUNVEK_SITE_PORT "18936" CACHE STRING "Port lunvek-site listens on by default")
set(LUNVEK_SEARCH_BASE "http://127.0.0.1:${LUNVEK_SITE_PORT}" CACHE STRING "Search site base address, no trailing slash")
set(LUNVEK_UPDATE_BASE "http://127.0.0.1:${LUNVEK_SITE_PORT}" CACHE STRING "Update site base address, no trailing slash")
set(LUNVEK_HOME_URL "http://127.0.0.1:${LUNVEK_SITE_PORT}/maker/" CACHE STRING "Maker's home page")
set(LUNVEK_SUBSCRIBE_URL "http://127.0.0.1:${LUNVEK_SITE_PORT}/maker/subscribe.html" CACHE STRING "Mailing-list subscription page")

# A build any of whose addresses is the demo site needs lunvek-site running beside the window.
set(LUNVEK_USES_DEMO_SITE OFF)
foreach(address IN ITEMS "${LUNVEK_SEARCH_BASE}" "${LUNVEK_UPDATE_BASE}" "${LUNVEK_HOME_URL}" "${LUNVEK_SUBSCRIBE_URL}")
    string(FIND "${address}/" "http://127.0.0.1:${LUNVEK_SITE_PORT}/" at)
    if(at EQUAL 0)
        set(LUNVEK_USES_DEMO_SITE ON)
    endif()
endforeach()
