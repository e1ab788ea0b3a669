# kestrune_commands: the four command bodies (install location, launch, and the install
# pipeline behind install_launcher).
add_library(kestrune_commands STATIC ${CMAKE_CURRENT_LIST_DIR}/commands.cpp)
target_include_directories(kestrune_commands PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(kestrune_commands PUBLIC kestrune_win)
kestrune_target(kestrune_commands)
