# PLUGIN_SOURCES: every source of the plug-in's folders, both platforms'
# back-ends among them. The native and the Windows build include it; each
# filters out the back-ends of the other system.
set(PLUGIN_DIRS frame plugin text wire net traffic atc weather ui map p2p platform)
set(PLUGIN_SOURCES)
foreach(dir ${PLUGIN_DIRS})
  file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  list(APPEND PLUGIN_SOURCES ${dir_sources})
endforeach()
