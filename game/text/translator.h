#pragma once
// Messages of the account screens. The account controller owns one.

#include <span>
#include <string>

#include "game/text/message_table.h"

namespace game::text {

class Translator : public MessageTable {
 public:
  explicit Translator(const engine::Locale& localeService) : MessageTable(localeService) {}

  std::string PilotOnlyLettersAndDigits();
  std::string ErrorConnection();
  std::string ErrorEmail();
  std::string ErrorNonPassword();
  std::string ErrorPassword();
  std::string ErrorFormMail();
  std::string ErrorPilot();
  // The service refuses sign-ins for a while after many wrong passwords.
  std::string ErrorTooManyAttempts();
  // The next five answer the registration flow, which always calls
  // ErrorConnection on this table first: they keep the language that call chose.
  std::string MissingEmail();
  std::string MissingPassword();
  std::string WeakPassword();
  std::string EmailAlreadyInUse();
  std::string InvalidEmail();
  std::string SuccessRegistration();
  std::string PasswordsDoNotMatch();

  // Every key of the table in declaration order.
  static std::span<const MessageEntry> Messages();
};

}  // namespace game::text
