# flyhost's root, FLYHOST_ROOT: the plug-in's data files, as the simulator
# would hold them (its .stamp is the rule's output). The native and the
# Windows build include it; each adds its own flyhost_root target.
set(FLYHOST_ROOT ${CMAKE_BINARY_DIR}/root)
file(GLOB_RECURSE DATA_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*)
list(FILTER DATA_FILES EXCLUDE REGEX "README\\.md$")
add_custom_command(
  OUTPUT ${FLYHOST_ROOT}/.stamp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${FLYHOST_ROOT}/METAR
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/data ${FLYHOST_ROOT}
  COMMAND ${CMAKE_COMMAND} -E remove -f ${FLYHOST_ROOT}/README.md
  COMMAND ${CMAKE_COMMAND} -E touch ${FLYHOST_ROOT}/.stamp
  DEPENDS ${DATA_FILES}
  COMMENT "Installing data files into flyhost's root")
