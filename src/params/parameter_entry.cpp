// Menu item 1: the parameter list and the field editor in turn, until the
// user leaves with Esc in either.
#include "params/parameter_entry.h"

#include "params/field_editor.h"
#include "params/parameter_list.h"
#include "platform/graphics.h"
#include "shell/program.h"

void runParameterEntry() {
  ModelParams& params = program.modelParams;
  params.escaped = false;  // once per visit; Esc sets it again to end the loop
  do {
    runParameterList(params);
    editParameterField(params);
  } while (!params.escaped);
  ClearDevice();
}
