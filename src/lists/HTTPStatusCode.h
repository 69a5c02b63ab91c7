#pragma once

// HTTP status codes as the list clients report them to their windows.
struct HTTPStatusCode
{
    // The class of a reply's status. The list clients report a request that got no reply at all as serverError.
    enum class ResponseType { informational, success, redirection, clientError, serverError, undefined };

    static constexpr ResponseType responseType(int status)
    {
        if (status >= 100 && status < 200) {
            return ResponseType::informational;
        }
        if (status >= 200 && status < 300) {
            return ResponseType::success;
        }
        if (status >= 300 && status < 400) {
            return ResponseType::redirection;
        }
        if (status >= 400 && status < 500) {
            return ResponseType::clientError;
        }
        if (status >= 500 && status < 600) {
            return ResponseType::serverError;
        }
        return ResponseType::undefined;
    }
};
