#pragma once

// What the list clients hand to their completions: the class of a reply, or of a failure that kept one from
// coming. Which cases a call produces, and what they mean for it, is said where the call is declared.
struct HTTPStatusCode
{
    enum class ResponseType { informational, success, redirection, clientError, serverError, undefined };
};
