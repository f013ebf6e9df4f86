# Connection plug-ins for the host's tests and benchmark: built beside the tests, never
# installed in Connections/. The tests copy the ones they need into a program folder of
# their own.
set(ZEK_TEST_PLUGIN_SOURCE ${CMAKE_CURRENT_LIST_DIR}/TestPlugin.cpp)
set(ZEK_TEST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/test-plugins)

function(zek_add_test_plugin_from name source)
  add_library(${name} MODULE ${source})
  target_compile_definitions(${name} PRIVATE ${ARGN})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
  # Without unique symbols the loader really unloads the library at its last dlclose, as
  # the tests of switching and removed libraries need.
  target_compile_options(${name} PRIVATE -fno-gnu-unique)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${ZEK_TEST_PLUGIN_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

function(zek_add_test_plugin name)
  zek_add_test_plugin_from(${name} ${ZEK_TEST_PLUGIN_SOURCE} ${ARGN})
endfunction()

zek_add_test_plugin(tp_full)
zek_add_test_plugin(tp_noinfo TP_NO_INFO)
zek_add_test_plugin(tp_noupdate TP_NO_UPDATE)
zek_add_test_plugin(tp_sendaddr TP_SEND_ADDR_ONLY)
zek_add_test_plugin(tp_nooptional TP_NO_OPTIONAL)
zek_add_test_plugin(tp_unterminated TP_UNTERMINATED)
# In front of another plug-in, holding its exchanges inside when a test says so.
zek_add_test_plugin_from(tp_block ${CMAKE_CURRENT_LIST_DIR}/BlockingPlugin.cpp)

if(TARGET app_tests)
  add_dependencies(app_tests tp_full tp_noinfo tp_noupdate tp_sendaddr tp_nooptional tp_unterminated tp_block)
  # The end-to-end test loads the simulator from the program's Connections/.
  if(TARGET zek_sim)
    add_dependencies(app_tests zek_sim)
  endif()
  target_compile_definitions(app_tests PRIVATE ZEK_TEST_PLUGIN_DIR="${ZEK_TEST_PLUGIN_DIR}")
  target_link_libraries(app_tests PRIVATE ${CMAKE_DL_LIBS})
endif()
