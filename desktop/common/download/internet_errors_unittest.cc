/*
 * Checks each code's mapping and then both classifications of the mapped code. The cases cover the
 * Winsock codes that change, WinINet codes that pass through, and codes that are neither retried
 * nor resumed.
 */
#include "desktop/common/download/internet_errors.h"

#include <wininet.h>

#include "gtest/gtest.h"

namespace brivo {
namespace download {
namespace {

TEST(InternetErrorsTest, WinsockErrorsMapToWinINetsAndAreJudgedSo) {
  const struct {
    DWORD error;
    DWORD internet_error;
    bool retried;
    bool interrupts_body;
  } kCases[] = {
      {WSAECONNABORTED, ERROR_INTERNET_CONNECTION_ABORTED, true, true},
      {WSAESHUTDOWN, ERROR_INTERNET_CONNECTION_ABORTED, true, true},
      {WSAECONNRESET, ERROR_INTERNET_CONNECTION_RESET, true, true},
      {WSAETIMEDOUT, ERROR_INTERNET_TIMEOUT, true, true},
      {WSAECONNREFUSED, ERROR_INTERNET_CANNOT_CONNECT, true, false},
      {ERROR_INTERNET_NAME_NOT_RESOLVED, ERROR_INTERNET_NAME_NOT_RESOLVED,
       true, true},
      {ERROR_HTTP_INVALID_SERVER_RESPONSE, ERROR_HTTP_INVALID_SERVER_RESPONSE,
       true, false},
      {ERROR_INTERNET_INCORRECT_HANDLE_STATE,
       ERROR_INTERNET_INCORRECT_HANDLE_STATE, false, false},
      {ERROR_INTERNET_SEC_CERT_CN_INVALID, ERROR_INTERNET_SEC_CERT_CN_INVALID,
       false, false},
      {WSAENOTSOCK, WSAENOTSOCK, false, false},
  };
  for (const auto& c : kCases) {
    // Classifying the mapped value, not c.error, matters: a raw WSAETIMEDOUT matches no case of
    // either classifier and would be judged false by both.
    const DWORD error = ToInternetError(c.error);
    EXPECT_EQ(c.internet_error, error) << c.error;
    EXPECT_EQ(c.retried, IsRetriedRequestError(error)) << c.error;
    EXPECT_EQ(c.interrupts_body, IsBodyInterruption(error)) << c.error;
  }
}

}  // namespace
}  // namespace download
}  // namespace brivo
