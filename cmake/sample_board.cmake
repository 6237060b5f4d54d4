# The sample board, ready to try: its readable files copied from samples/ and
# its binary files (_user.ctl, MESSAGE.CTL, GTMSGS) written by
# make_sample_board, in sample-board/ of the build. The package installs it
# under the documentation's examples, with try-sample-board.sh, which copies
# it to a scratch folder, writes its gt.cnf and runs telward-check and
# telward on it.
set(sample_board_dir ${PROJECT_BINARY_DIR}/sample-board)
set(sample_board_texts board/gtuser.bbs board/SCHEDULE.BBS board/NODELIST.BBS program/TELWARD.FON
    lists/TELWARD-mistakes.FON)
set(sample_board_made board/_user.ctl msgs/MESSAGE.CTL msgs/GTMSGS/00001.MES)

set(sample_board_outputs)
set(sample_board_copies)
foreach(file ${sample_board_texts})
  list(APPEND sample_board_outputs ${sample_board_dir}/${file})
  get_filename_component(folder ${sample_board_dir}/${file} DIRECTORY)
  list(APPEND sample_board_copies
       COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
       COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/samples/${file} ${sample_board_dir}/${file})
endforeach()
foreach(file ${sample_board_made})
  list(APPEND sample_board_outputs ${sample_board_dir}/${file})
endforeach()
list(TRANSFORM sample_board_texts PREPEND ${PROJECT_SOURCE_DIR}/samples/ OUTPUT_VARIABLE sample_board_sources)

add_custom_command(OUTPUT ${sample_board_outputs}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${sample_board_dir}
  ${sample_board_copies}
  COMMAND make_sample_board ${PROJECT_SOURCE_DIR}/samples ${sample_board_dir}
  DEPENDS make_sample_board ${sample_board_sources}
          ${PROJECT_SOURCE_DIR}/samples/board/users.txt ${PROJECT_SOURCE_DIR}/samples/msgs/messages.txt
  COMMENT "Writing the sample board" VERBATIM)
add_custom_target(sample_board ALL DEPENDS ${sample_board_outputs})

# The same board laid out as a DOS board in an emulator keeps it, in
# sample-board-dos/ of the build: the folder stands for the emulator's drive
# C:, with C:\BBS (the board's files under the upper-case names a DOS program
# writes, and the GT.CNF of samples/dos, which names LO=C:\BBS\LOGS and
# SM=C:\BBS\MSGS), C:\BBS\MSGS and C:\TELWARD. C:\BBS\LOGS is left for the
# copy to make, as the first run needs it. try-dos-sample-board.sh copies it
# and runs both programs with TELWARD_DRIVE_C; make demo-dos runs telward on
# such a copy.
set(dos_board_dir ${PROJECT_BINARY_DIR}/sample-board-dos)
set(dos_board_pairs
    ${sample_board_dir}/board/gtuser.bbs BBS/GTUSER.BBS
    ${sample_board_dir}/board/_user.ctl BBS/_USER.CTL
    ${sample_board_dir}/board/SCHEDULE.BBS BBS/SCHEDULE.BBS
    ${sample_board_dir}/board/NODELIST.BBS BBS/NODELIST.BBS
    ${PROJECT_SOURCE_DIR}/samples/dos/BBS/GT.CNF BBS/GT.CNF
    ${sample_board_dir}/msgs/MESSAGE.CTL BBS/MSGS/MESSAGE.CTL
    ${sample_board_dir}/msgs/GTMSGS/00001.MES BBS/MSGS/GTMSGS/00001.MES
    ${sample_board_dir}/program/TELWARD.FON TELWARD/TELWARD.FON)
set(dos_board_outputs)
set(dos_board_copies)
set(dos_board_sources)
list(LENGTH dos_board_pairs dos_board_count)
math(EXPR dos_board_last "${dos_board_count} - 1")
foreach(index RANGE 0 ${dos_board_last} 2)
  math(EXPR target_index "${index} + 1")
  list(GET dos_board_pairs ${index} source)
  list(GET dos_board_pairs ${target_index} file)
  list(APPEND dos_board_outputs ${dos_board_dir}/${file})
  list(APPEND dos_board_sources ${source})
  get_filename_component(folder ${dos_board_dir}/${file} DIRECTORY)
  list(APPEND dos_board_copies
       COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
       COMMAND ${CMAKE_COMMAND} -E copy ${source} ${dos_board_dir}/${file})
endforeach()
add_custom_command(OUTPUT ${dos_board_outputs}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${dos_board_dir}
  ${dos_board_copies}
  DEPENDS ${dos_board_sources} sample_board
  COMMENT "Writing the sample board as a DOS board keeps it" VERBATIM)
add_custom_target(sample_board_dos ALL DEPENDS ${dos_board_outputs})
