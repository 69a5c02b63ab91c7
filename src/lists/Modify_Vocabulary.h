#pragma once

#include "core/Vocabulary.h"
#include "lists/ListChangeRequest.h"

// A change request for the vocabulary.
using Modify_Vocabulary = ListChangeRequest<Vocabulary>;
