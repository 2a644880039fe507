# Packages from the same build: a .deb of the engine on Linux, the zip of the
# three Windows files for the 32-bit deliverables. The version is the
# project's, set once in the top CMakeLists.txt.
set(CPACK_PACKAGE_NAME mirt)
set(CPACK_PACKAGE_VENDOR "The mirt developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Makes a backup directory tree match its source")
set(CPACK_PACKAGE_CONTACT "mirt developers <mirt@quiet-tree-copier.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "mirt-${PROJECT_VERSION}-win32")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  # Windows users read it in Notepad: carriage returns and line feeds.
  configure_file(${PROJECT_SOURCE_DIR}/doc/README-windows.txt ${CMAKE_BINARY_DIR}/README.txt NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  configure_file(${PROJECT_SOURCE_DIR}/doc/mirt.1.in ${CMAKE_BINARY_DIR}/mirt.1 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/mirt.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

include(CPack)
