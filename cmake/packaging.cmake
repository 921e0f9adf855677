# Installed files and packages: a Debian package, a .tar.gz for Linux and a
# .zip for Windows, each with the program, its manual, README and LICENSE;
# and a .zip of the page.
include(GNUInstallDirs)

if(EMSCRIPTEN)
  # The page's archive, dbscribe-web-VERSION.zip: the folder that a web
  # server serves, with README.md and LICENSE.
  install(DIRECTORY ${PROJECT_BINARY_DIR}/web/ DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME dbscribe-web-${PROJECT_VERSION})
elseif(WIN32)
  # The Windows archive is flat: the two programs, a plain-text manual of
  # each with CR LF line ends, README.md, LICENSE and paradox.dll.
  install(TARGETS dbscribe dbscribe-export RUNTIME DESTINATION .)
  if(TARGET paradox_sqlite)
    install(TARGETS paradox_sqlite LIBRARY DESTINATION .)
  endif()
  install(FILES README.md LICENSE DESTINATION .)
  find_program(GROFF groff)
  if(GROFF)
    foreach(page dbscribe dbscribe-export)
      set(manual ${PROJECT_BINARY_DIR}/${page}.txt)
      add_custom_command(OUTPUT ${manual}
        COMMAND ${CMAKE_COMMAND} -DGROFF=${GROFF} -DPAGE=${PROJECT_SOURCE_DIR}/man/${page}.1 -DTEXT=${manual}
                -P ${PROJECT_SOURCE_DIR}/cmake/manual_text.cmake
        DEPENDS man/${page}.1 cmake/manual_text.cmake)
      list(APPEND manuals ${manual})
    endforeach()
    add_custom_target(manual_text ALL DEPENDS ${manuals})
    install(FILES ${manuals} DESTINATION .)
  else()
    message(WARNING "groff not found: the Windows archive will have no manual")
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
else()
  # Compressed without a timestamp, as Debian wants its manual pages and changelogs.
  find_program(GZIP gzip REQUIRED)
  foreach(page dbscribe dbscribe-export)
    set(man_page ${PROJECT_BINARY_DIR}/${page}.1.gz)
    add_custom_command(OUTPUT ${man_page}
      COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/man/${page}.1 > ${man_page}
      DEPENDS man/${page}.1)
    list(APPEND man_pages ${man_page})
  endforeach()
  set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
    DEPENDS packaging/changelog)
  add_custom_target(compressed_docs ALL DEPENDS ${man_pages} ${changelog})

  install(TARGETS dbscribe dbscribe-export RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
  install(FILES packaging/copyright ${changelog} README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT programs)
  set(CPACK_COMPONENTS_ALL programs)
  if(DBSCRIBE_HAS_LIBRARY)
    include(cmake/library_packaging.cmake)
  endif()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
endif()

set(CPACK_PACKAGE_NAME dbscribe)
set(CPACK_PACKAGE_VENDOR "dbscribe developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert Paradox tables into text, csv, tsv and JSON Lines")
file(READ packaging/description.txt CPACK_PACKAGE_DESCRIPTION)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "dbscribe developers <maintainers@dbscribe.dev>")
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_options.cmake)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://dbscribe.dev")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dbscribe-export loads libpq only for --postgresql, so no link names it.
if(PostgreSQL_FOUND)
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "libpq5")
endif()
# One Debian package a component: dbscribe, and libdbscribe1 and libdbscribe-dev where the library is built.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME dbscribe)
set(CPACK_DEBIAN_PROGRAMS_FILE_NAME DEB-DEFAULT)
include(CPack)
