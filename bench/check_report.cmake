# The frame benchmark's report as Google Benchmark's flags ask for it:
# --benchmark_format=json gives JSON on stdout with the ratio line on
# stderr, --benchmark_out writes its file, and the console's table ends with
# the ratio line. Run as a test: cmake -DBENCH=<moonline_bench_frame> -DOUT=<folder> -P check_report.cmake
set(quick --benchmark_filter=^WorstFrame|^MemoryFloor --benchmark_min_time=0.01)
set(ratio "worst frame / memory floor: [0-9.]+ us / [0-9.]+ us = [0-9.]+x")

execute_process(COMMAND ${BENCH} ${quick} --benchmark_format=json --benchmark_out=${OUT}/report.json
                RESULT_VARIABLE failed OUTPUT_VARIABLE json ERROR_VARIABLE err)
if(failed)
  message(FATAL_ERROR "the benchmark failed: ${failed}\n${err}")
endif()
string(JSON count ERROR_VARIABLE notJson LENGTH "${json}" benchmarks)
if(notJson)
  message(FATAL_ERROR "--benchmark_format=json: stdout is no JSON report (${notJson}):\n${json}")
endif()
string(JSON first GET "${json}" benchmarks 0 name)
if(NOT first MATCHES "^(WorstFrame|MemoryFloor)")
  message(FATAL_ERROR "--benchmark_format=json: the report's first benchmark is ${first}")
endif()
if(NOT err MATCHES "${ratio}")
  message(FATAL_ERROR "--benchmark_format=json: no ratio line on stderr:\n${err}")
endif()
file(READ ${OUT}/report.json out)
string(JSON outCount ERROR_VARIABLE notJson LENGTH "${out}" benchmarks)
if(notJson OR NOT outCount EQUAL count)
  message(FATAL_ERROR "--benchmark_out: ${OUT}/report.json holds no JSON report of ${count} runs:\n${out}")
endif()

execute_process(COMMAND ${BENCH} ${quick} --benchmark_color=false
                RESULT_VARIABLE failed OUTPUT_VARIABLE console ERROR_VARIABLE err)
if(failed OR NOT console MATCHES "WorstFrame" OR NOT console MATCHES "${ratio}\n$")
  message(FATAL_ERROR "the console's report does not end with the ratio line:\n${console}\n${err}")
endif()
