# Writes a C++ header that holds text files as string literals, so that the
# simulator carries its default EEPROM contents inside the binary.
#   cmake -DOUTPUT=<header> -DINPUTS=<file>|<file>|... -P embed_text.cmake
string(REPLACE "|" ";" _inputs "${INPUTS}")
set(_body "// Generated from the example EEP templates at build time; do not edit.\n#pragma once\n\nnamespace sim::embedded {\n\nstruct TextFile {\n    const char *name;\n    const char *text;\n};\n\ninline constexpr TextFile kFiles[] = {\n")
foreach(_in ${_inputs})
  get_filename_component(_name "${_in}" NAME)
  file(READ "${_in}" _text)
  string(APPEND _body "    {\"${_name}\", R\"embed(${_text})embed\"},\n")
endforeach()
string(APPEND _body "};\n\n}  // namespace sim::embedded\n")
file(WRITE "${OUTPUT}.tmp" "${_body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
