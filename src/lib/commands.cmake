# kestrune_commands: the four command bodies: the install location queries, the launch, and
# the install pipeline behind install_launcher, fed with the payloads this program carries.
add_library(kestrune_commands STATIC
  ${CMAKE_CURRENT_LIST_DIR}/commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install_location.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launch.cpp)
target_include_directories(kestrune_commands PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(kestrune_commands PUBLIC kestrune_win kestrune_install kestrune_payload)
kestrune_target(kestrune_commands)
