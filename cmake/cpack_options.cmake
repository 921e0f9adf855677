# Per generator: the Debian package installs under /usr, the archives hold
# their files at their top.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # Each package's description begins with its own synopsis, not the project's.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CPACK_DEFAULT_PACKAGE_DESCRIPTION_SUMMARY}")
else()
  set(CPACK_PACKAGING_INSTALL_PREFIX /)
endif()
