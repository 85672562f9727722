# What `cmake --install` places, and the Debian package `cpack -G DEB` makes of it.
install(FILES Data.mdb DESTINATION ${CMAKE_INSTALL_DATADIR}/shoupin)
install(FILES packaging/shoupin-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/shoupin-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME shoupin-cli)
install(FILES LICENSE NOTICE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/shoupin)
if(SHOUPIN_BUILD_UI)
  install(FILES packaging/shoupin.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES packaging/shoupin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES packaging/shoupin.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_PACKAGE_NAME shoupin)
set(CPACK_PACKAGE_VENDOR "Shoupin")
set(CPACK_PACKAGE_CONTACT "Shoupin developers <shoupin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Fills a first-letter pinyin code column in Microsoft Access tables")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
# The dependencies are the Debian packages that hold the libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Qt SQL drivers are plugins, loaded when a server is reached: dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libqt6sql6-psql, libqt6sql6-mysql, libqt6sql6-sqlite, libqt6sql6-odbc, tdsodbc")
include(CPack)
