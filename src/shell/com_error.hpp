#pragma once
// Texts for failed COM calls come from the Windows layer (win/error.hpp); the shell's files
// name them as they always have until they include that header themselves.

#include "win/error.hpp"

namespace kestrune {

using win::hresult_text;

}  // namespace kestrune
