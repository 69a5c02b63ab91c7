#pragma once

#include "core/Substitutions.h"
#include "lists/ListChangeRequest.h"

// A change request for the substitution list.
using Modify_Substitutions = ListChangeRequest<Substitutions>;
