# What every shipped library is compiled with, on Windows and on Linux: optimised, none of
# the C++ runtime's features (exceptions, RTTI, the stack protector), no identifying
# comment, warnings as errors. -fno-ipa-icf keeps each export's own body: the lap
# exports are alike but for their names, and folded into one jump they would count,
# step and unwind as another function's instructions.
set(PLUGIN_COMMON_OPTIONS -O2 -fno-ipa-icf -fno-exceptions -fno-rtti -fno-stack-protector -fno-ident
  -Wall -Wextra -Werror)
