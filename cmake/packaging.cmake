# Install layout and the Debian package.
#
# The installed tree is the build tree's: programs in bin/, the framework, the module and its
# resource modules in lib/kdr (the libraries of this one application, where the host looks:
# <executable>/../lib/kdr), report definitions in share/kdr/reports. Fixed folder names rather
# than GNUInstallDirs, whose multiarch folder would differ between the two trees.

# Programs find the framework in lib/kdr, the libraries there find it beside them, wherever
# the tree lands.
set(KDR_PROGRAM_RPATH "$ORIGIN/../${KDR_LIBDIR}")
set(KDR_LIBRARY_RPATH "$ORIGIN")

install(FILES ${PROJECT_SOURCE_DIR}/packaging/kdr-host.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/kdr-host.svg DESTINATION share/icons/hicolor/scalable/apps)
foreach(page kdr-host kdr-appserver kdr-mkdb)
  set(compressed ${CMAKE_BINARY_DIR}/packaging/${page}.1.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/man/${page}.1 > ${compressed}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/man/${page}.1 VERBATIM)
  list(APPEND kdr_packaging_files ${compressed})
  install(FILES ${compressed} DESTINATION share/man/man1)
endforeach()

set(KDR_PACKAGE_MAINTAINER "Equipe Programação de Serviços <equipe@programacao.example>"
    CACHE STRING "Maintainer field of the Debian package (name <address>)")

# The package's own documents: Debian wants them in /usr/share/doc/<package>, the changelog
# compressed without a time stamp so the package builds the same twice.
set(CPACK_PACKAGE_NAME kdr-programacao)
set(kdr_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${kdr_changelog}
  COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/packaging/changelog > ${kdr_changelog}
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog VERBATIM)
list(APPEND kdr_packaging_files ${kdr_changelog})
add_custom_target(kdr_packaging_files ALL DEPENDS ${kdr_packaging_files})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${kdr_changelog}
        DESTINATION share/doc/${CPACK_PACKAGE_NAME})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Equipe Programação de Serviços")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "services schedule: host, module, application server, reports")
# CPack puts the summary first and indents the lines; an empty line separates paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The services-schedule screen (Programação de Serviços) collects the
filters of the services-schedule reports (branch, period, companies,
situations, schedules), asks the application server for the matching
schedules and runs the reports on screen, on paper, to PDF, to a
spreadsheet (XLSX) and to CSV.

This package holds the host application, the services-schedule module,
the application server, the demonstration-database tool and the report
definitions.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KDR_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The framework is ours and ships in the package; dpkg-shlibdeps looks for it there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/${KDR_LIBDIR})
# Loaded at run time, so no link dependency names them: the SQLite driver of Qt SQL, Qt's own
# translations for the host's language, and the face the report pages are set in. Linked
# libraries (the spreadsheet writer among them) come from dpkg-shlibdeps. The drivers of the
# server engines are needed only where the settings name one.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-translations-l10n, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libqt6sql6-psql, libqt6sql6-ibase")
# Stripped binaries in the package, their debug information in kdr-programacao-dbgsym (split
# out by CPack, which strips what it splits; stripping first would leave nothing to split).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
include(CPack)
