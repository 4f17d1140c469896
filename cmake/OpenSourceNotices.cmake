# The open-source notices: the Debian copyright files of the packages whose
# libraries the application links (and of the fonts it bundles), copied at
# configure time and bundled as ":/corvane/licenses/<package>" with an index
# listing the packages in order. A test compares this list with what
# libcorvane_app.so really links.
set(CORVANE_NOTICE_PACKAGES
  libqt6core6 libqt6gui6 libqt6network6 libqt6qml6 libqt6quick6 libqt6quickcontrols2-6 libqt6pdf6
  libqt6keychain1 libqcoro6core0 libqcoro6network0 libqcoro6qml0 nlohmann-json3-dev
  libsqlite3-0 libzip4 libpcre2-8-0 libpcre2-16-0 libstdc++6 libgcc-s1 libc6
  fonts-inter fonts-jetbrains-mono)

set(CORVANE_NOTICES_DIR ${CORVANE_GENERATED_DIR}/licenses)
file(REMOVE_RECURSE ${CORVANE_NOTICES_DIR})
file(MAKE_DIRECTORY ${CORVANE_NOTICES_DIR})
set(index "")
set(CORVANE_NOTICE_FILES "")
foreach(package IN LISTS CORVANE_NOTICE_PACKAGES)
  set(source /usr/share/doc/${package}/copyright)
  if(EXISTS ${source})
    configure_file(${source} ${CORVANE_NOTICES_DIR}/${package} COPYONLY)
    string(APPEND index "${package}\n")
    list(APPEND CORVANE_NOTICE_FILES ${CORVANE_NOTICES_DIR}/${package})
  else()
    message(WARNING "No copyright file for ${package}: its notice is left out")
  endif()
endforeach()
file(WRITE ${CORVANE_NOTICES_DIR}/index "${index}")
list(APPEND CORVANE_NOTICE_FILES ${CORVANE_NOTICES_DIR}/index)
