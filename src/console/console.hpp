#pragma once
// The console layer: text out and questions in. TextOut writes the console, the report,
// pattern files and plot files by layouts; Dialogue asks the user, reading answers from
// the answer unit (the keyboard, or an answer file once the run switches to one) and
// echoing what it read from a file. Every question that must be asked again until its
// answer is valid goes through Dialogue::ask_until_valid, and every refusal stands on
// lines of its own. Uses the files and numeric layers.
//
//   text_out.hpp  TextOut: console(), create(name), write(layout, values...), close()
//   dialogue.hpp  Dialogue: say, read<T...>, read_file_name, nyes, message,
//                 ask_until_valid, ask_output_name; console::refusal; the answer units 5 and 50
//   run_files.hpp RunFiles: the files of the run, against which output names are checked;
//                 escaped() for answers shown in messages

#include "console/dialogue.hpp"
#include "console/run_files.hpp"
#include "console/text_out.hpp"
