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
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/LICENSE.txt DESTINATION .)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGE_DESCRIPTION
      "mirt makes a backup directory tree match its source: what is new or\n"
      "changed is copied, and what the source no longer has is removed from the\n"
      "backup, kept for 30 days in the backup's .mirt-versions folder. Its copies\n"
      "are on stable storage before it reports success, and it backs up to USB\n"
      "sticks (exFAT, FAT32, NTFS) and shares, keeping what each medium can hold.")
  string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
  configure_file(${PROJECT_SOURCE_DIR}/doc/mirt.1.in ${CMAKE_BINARY_DIR}/mirt.1 @ONLY)
  # Debian's packages carry manual pages and change logs compressed, without a
  # name or time in the gzip header, so that a build is repeatable.
  foreach(page mirt.1 changelog)
    set(text ${CMAKE_BINARY_DIR}/${page})
    if(page STREQUAL changelog)
      set(text ${PROJECT_SOURCE_DIR}/doc/debian/changelog)
    endif()
    execute_process(COMMAND gzip -9 -n -c ${text} OUTPUT_FILE ${CMAKE_BINARY_DIR}/${page}.gz COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/debian/changelog)
  install(FILES ${CMAKE_BINARY_DIR}/mirt.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_BINARY_DIR}/changelog.gz ${PROJECT_SOURCE_DIR}/doc/debian/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

include(CPack)
