# Installs the build into one folder, moves the tree to another and runs the
# game from there: it must find its assets beside itself. Breaking a scene in
# the moved tree must then break the run, so the build's own assets cannot
# have stood in for them.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/first
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()
file(RENAME ${WORK_DIR}/first ${WORK_DIR}/moved)
set(root ${WORK_DIR}/moved)
foreach(f bin/skyduel bin/skyduel-cloud bin/skyduel-relay share/applications/skyduel.desktop
          share/icons/hicolor/scalable/apps/skyduel.svg share/skyduel/assets/project.json
          share/skyduel/assets/sounds/shot.wav)
  if(NOT EXISTS ${root}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

function(run_game result output)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=SKYDUEL_ASSETS
            ${root}/bin/skyduel --scene 3 --headless --bot --frames 30 --report json
            --prefs ${WORK_DIR}/prefs --data ${WORK_DIR}/data
            --cloud ws://127.0.0.1:0 --relay 127.0.0.1:0
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  set(${result} ${rc} PARENT_SCOPE)
  set(${output} "${out}${err}" PARENT_SCOPE)
endfunction()

run_game(rc out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "\"scene\":3")
  message(FATAL_ERROR "the moved game did not run the battle (${rc}):\n${out}")
endif()

file(WRITE ${root}/share/skyduel/assets/scenes/offline_battle.json "{ broken")
run_game(rc out)
if(rc EQUAL 0 AND out MATCHES "\"scene\":3")
  message(FATAL_ERROR "the moved game ran with assets other than its own:\n${out}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
