# Install layout and the Debian package.
#
# The installed tree mirrors the build tree's: programs in bin/, the framework, the module and
# its resource modules in lib/ (where the host looks by default: <executable>/../lib), report
# definitions in share/kdr/reports (the host's default outside a build tree). Fixed folder
# names rather than GNUInstallDirs, whose multiarch lib folder the host would not look in.

# Installed programs and the module find the framework beside them, wherever the tree lands.
set(CMAKE_INSTALL_RPATH "$ORIGIN/../lib")

install(DIRECTORY ${PROJECT_SOURCE_DIR}/reports/ DESTINATION share/kdr/reports FILES_MATCHING PATTERN "*.json")
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kdr-host.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kdr-host.svg DESTINATION share/icons/hicolor/scalable/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kdr-programacao)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Equipe Programação de Serviços")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Programação de Serviços: host, módulo, servidor de aplicação e relatórios")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Equipe Programação de Serviços <equipe@programacao.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The framework is ours and ships in the package; dpkg-shlibdeps looks for it there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
# Loaded at run time, so no link dependency names it: the SQLite driver of Qt SQL.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
include(CPack)
