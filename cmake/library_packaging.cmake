# libdbscribe's files: the shared library (libdbscribe1), and its header,
# the link to it, its pkg-config file and manual page (libdbscribe-dev);
# with cmake --install alone, the Python module too.
find_program(GZIP gzip REQUIRED)
set(library_man_page ${PROJECT_BINARY_DIR}/libdbscribe.3.gz)
add_custom_command(OUTPUT ${library_man_page}
  COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/man/libdbscribe.3 > ${library_man_page}
  DEPENDS man/libdbscribe.3)
add_custom_target(library_man_page ALL DEPENDS ${library_man_page})
# In the multiarch folder where Debian's linker and pkg-config look, under any prefix.
set(library_dir ${CMAKE_INSTALL_LIBDIR})
if(CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_LIBDIR STREQUAL "lib")
  set(library_dir lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
file(RELATIVE_PATH include_from_pkgconfig /prefix/${library_dir}/pkgconfig /prefix/${CMAKE_INSTALL_INCLUDEDIR})
configure_file(packaging/dbscribe.pc.in ${PROJECT_BINARY_DIR}/dbscribe.pc @ONLY)

install(TARGETS dbscribe_library LIBRARY DESTINATION ${library_dir} COMPONENT library
        NAMELINK_COMPONENT development)
install(FILES packaging/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libdbscribe1
        COMPONENT library)
# The SQLite extension beside the library, in the folder of SQLite's
# extensions, a package of its own (libdbscribe-sqlite).
if(TARGET paradox_sqlite)
  install(TARGETS paradox_sqlite LIBRARY DESTINATION ${library_dir}/sqlite3 COMPONENT sqlite)
  install(FILES packaging/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libdbscribe-sqlite
          COMPONENT sqlite)
  list(APPEND CPACK_COMPONENTS_ALL sqlite)
  set(CPACK_DEBIAN_SQLITE_PACKAGE_NAME libdbscribe-sqlite)
  set(CPACK_DEBIAN_SQLITE_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_SQLITE_PACKAGE_SECTION database)
  set(CPACK_DEBIAN_SQLITE_PACKAGE_DEPENDS "libdbscribe1 (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_SQLITE_PACKAGE_RECOMMENDS "sqlite3")
  # libdbscribe.so.1, which the package depends on by name above, for dpkg-shlibdeps to find.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
  set(CPACK_DEBIAN_SQLITE_DESCRIPTION "SQLite extension to query Paradox tables in place
paradox.so lets SQLite read Paradox tables (.DB, with their .MB memo files)
where they lie, as virtual tables whose columns are the tables' fields:
  .load /usr/lib/<triplet>/sqlite3/paradox
  CREATE VIRTUAL TABLE cust USING paradox('CUST.DB');
It reads through libdbscribe, only the columns a statement names.")
endif()
install(FILES library/dbscribe.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/dbscribe.pc DESTINATION ${library_dir}/pkgconfig COMPONENT development)
install(FILES ${library_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development)
install(FILES packaging/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libdbscribe-dev
        COMPONENT development)

# The Python module where Debian's Python looks for modules of a prefix
# (lib/python3.N/dist-packages under /usr/local), naming the library
# installed with it by its place from the module's.
find_program(SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT SYSTEM_PYTHON3)
  find_program(SYSTEM_PYTHON3 python3)
endif()
set(python_version 3)
if(SYSTEM_PYTHON3)
  execute_process(COMMAND ${SYSTEM_PYTHON3} -c "import sys; print(f'3.{sys.version_info.minor}')"
                  OUTPUT_VARIABLE python_version OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(python_modules lib/python${python_version}/dist-packages)
install(FILES python/dbscribe/__init__.py python/dbscribe/_library.py DESTINATION ${python_modules}/dbscribe
        COMPONENT python)
file(RELATIVE_PATH library_from_module /prefix/${python_modules}/dbscribe /prefix/${library_dir}/libdbscribe.so.1)
file(WRITE ${PROJECT_BINARY_DIR}/python/_installed.py
     "import os\n\nLIBRARY = os.path.join(os.path.dirname(__file__), '${library_from_module}')\n")
install(FILES ${PROJECT_BINARY_DIR}/python/_installed.py DESTINATION ${python_modules}/dbscribe COMPONENT python)

list(APPEND CPACK_COMPONENTS_ALL library development)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libdbscribe1)
set(CPACK_DEBIAN_LIBRARY_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "Paradox table reading library
libdbscribe reads Paradox tables (.DB, with their .MB memo files) of every
version, protected ones too, record by record, each value as what it is:
integers, doubles, exact decimals, dates, times, timestamps, booleans,
UTF-8 texts and bytes, behind a small C interface.")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# ldconfig runs by dpkg's trigger, as Debian has it now, not by the maintainer
# scripts that CPack writes, which the script after the build takes out again.
file(WRITE ${PROJECT_BINARY_DIR}/library-control/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/library-control/triggers)
list(APPEND CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_triggers_only.cmake)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libdbscribe-dev)
set(CPACK_DEBIAN_DEVELOPMENT_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libdbscribe1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "Paradox table reading library (development files)
The header dbscribe.h, the pkg-config file and the manual page of
libdbscribe, which reads Paradox tables of every version record by record.")
