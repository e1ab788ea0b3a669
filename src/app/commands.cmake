# kestrune_commands: the bodies of the four commands (their table is the core's), over the
# install engine's steps and the payloads this program carries.
add_library(kestrune_commands STATIC ${CMAKE_CURRENT_LIST_DIR}/commands.cpp)
target_include_directories(kestrune_commands PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(kestrune_commands PUBLIC kestrune_win kestrune_install kestrune_payload)
kestrune_target(kestrune_commands)
