# What `cmake --install` puts under the prefix: the program, its desktop entry, its icon in the
# hicolor theme and its AppStream metainfo. The help pages are compiled into the program, so the
# installed program needs nothing from the source tree.
include(GNUInstallDirs)

install(TARGETS lyrette RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(lyrette_resources ${CMAKE_CURRENT_SOURCE_DIR}/resources)
# Both named by the program's reverse-DNS id, which the window and MPRIS give the desktop too.
install(FILES ${lyrette_resources}/io.github.lyrette.Lyrette.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${lyrette_resources}/io.github.lyrette.Lyrette.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The theme looks an icon up by its name in one folder per size, so each PNG is renamed there.
set(lyrette_icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${lyrette_resources}/icons/lyrette.svg DESTINATION ${lyrette_icons}/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${lyrette_resources}/icons/lyrette-${size}.png
          DESTINATION ${lyrette_icons}/${size}x${size}/apps RENAME lyrette.png)
endforeach()
