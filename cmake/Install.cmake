# `cmake --install` lays the game out relocatably: executables in bin/, the
# assets (with the generated sounds) in share/skyduel/assets, which the game
# finds from its own path. CPack turns the same tree into a Debian package.
include(GNUInstallDirs)

install(TARGETS skyduel skyduel-cloud skyduel-relay skyduel-cloudctl
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/skyduel/assets
        PATTERN "README.md" EXCLUDE)
install(DIRECTORY ${CMAKE_BINARY_DIR}/assets/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/skyduel/assets)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/skyduel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/skyduel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skyduel)
set(CPACK_PACKAGE_VENDOR "Skyduel")
set(CPACK_PACKAGE_CONTACT "Skyduel developers <dev@skyduel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "2D aerial duel: two small planes over one wrapping arena")
set(CPACK_PACKAGE_INSTALL_DIRECTORY skyduel)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# Library dependencies are read off the executables; the fonts are found by path.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-droid-fallback, fonts-lohit-deva")
include(CPack)
