/*
 * Supplies the texts for sign-in and registration in nine languages. Each message method passes
 * one constant to an inherited picker: Text settles on a language, and TextInPreviousLanguage
 * reuses the one settled before. That makes call order matter, since five of the registration
 * errors depend on an earlier Text call on the same object. A table beside the methods lists the
 * same constants by key.
 */
#include "game/text/translator.h"

#include "game/text/shared_texts.h"

namespace game::text {

namespace {

// Designated initializers must follow the member order of MessageTexts, so a new language goes at
// the same position in each constant. Only the Russian text carries a line break here; the others
// are one line.
const MessageTexts kErrorConnection = {
    .Ru = "Проверьте подключение\nк интернету!",
    .En = "Check your internet connection!",
    .Ch = "检查您的互联网连接！",
    .Fr = "Vérifiez votre connexion Internet !",
    .Ge = "Überprüfen Sie Ihre Internetverbindung!",
    .Ja = "インターネット接続を確認してください！",
    .Po = "Verifique sua conexão com a internet!",
    .Sp = "¡Verifica tu conexión a internet!",
    .Hi = "अपना इंटरनेट कनेक्शन जांचें! ",
};

// Asks for input, while kMissingEmail states that the address is absent. The two are separate keys
// and take their language differently, so one can't simply stand in for the other.
const MessageTexts kErrorEmail = {
    .Ru = "Введите почту!",
    .En = "Enter your email!",
    .Ch = "请输入您的电子邮箱！",
    .Fr = "Saisissez votre e-mail !",
    .Ge = "Geben Sie Ihre E-Mail-Adresse ein!",
    .Ja = "メールアドレスを入力してください！",
    .Po = "Digite seu e-mail!",
    .Sp = "¡Introduce tu correo electrónico!",
    .Hi = "अपना ईमेल दर्ज करें!",
};

const MessageTexts kErrorNonPassword = {
    .Ru = "Введите пароль!",
    .En = "Enter your password!",
    .Ch = "请输入您的密码！",
    .Fr = "Saisissez votre mot de passe !",
    .Ge = "Geben Sie Ihr Passwort ein!",
    .Ja = "パスワードを入力してください！",
    .Po = "Digite sua senha!",
    .Sp = "¡Introduce tu contraseña!",
    .Hi = "अपना पासवर्ड दर्ज करें!",
};

const MessageTexts kErrorPassword = {
    .Ru = "Неверный пароль!",
    .En = "Incorrect password!",
    .Ch = "密码错误！",
    .Fr = "Mot de passe incorrect !",
    .Ge = "Falsches Passwort!",
    .Ja = "パスワードが正しくありません！",
    .Po = "Senha incorreta!",
    .Sp = "¡Contraseña incorrecta!",
    .Hi = "गलत पासवर्ड!",
};

// Close in meaning to kInvalidEmail, but this one is fetched through Text and that one through
// TextInPreviousLanguage.
const MessageTexts kErrorFormMail = {
    .Ru = "Недопустимый формат почты!",
    .En = "Invalid email format!",
    .Ch = "电子邮箱格式无效！",
    .Fr = "Format d'e-mail invalide !",
    .Ge = "Ungültiges E-Mail-Format!",
    .Ja = "メールアドレスの形式が正しくありません！",
    .Po = "Formato de e-mail inválido!",
    .Sp = "¡Formato de correo electrónico no válido!",
    .Hi = "अमान्य ईमेल प्रारूप!",
};

const MessageTexts kErrorPilot = {
    .Ru = "Такой лётчик не найден!",
    .En = "Such pilot not found!",
    .Ch = "未找到该飞行员！",
    .Fr = "Ce pilote est introuvable !",
    .Ge = "Dieser Pilot wurde nicht gefunden!",
    .Ja = "そのパイロットは見つかりません！",
    .Po = "Piloto não encontrado!",
    .Sp = "¡No se encontró ese piloto!",
    .Hi = "ऐसा पायलट नहीं मिला!",
};

const MessageTexts kMissingEmail = {
    .Ru = "Отсутствует Email!",
    .En = "Missing Email!",
    .Ch = "缺少电子邮箱！",
    .Fr = "E-mail manquant !",
    .Ge = "E-Mail fehlt!",
    .Ja = "メールアドレスがありません！",
    .Po = "E-mail ausente!",
    .Sp = "¡Falta el correo electrónico!",
    .Hi = "ईमेल नहीं दिया गया!",
};

const MessageTexts kMissingPassword = {
    .Ru = "Отсутствует пароль!",
    .En = "Missing password!",
    .Ch = "缺少密码！",
    .Fr = "Mot de passe manquant !",
    .Ge = "Passwort fehlt!",
    .Ja = "パスワードがありません！",
    .Po = "Senha ausente!",
    .Sp = "¡Falta la contraseña!",
    .Hi = "पासवर्ड नहीं दिया गया!",
};

const MessageTexts kWeakPassword = {
    .Ru = "Слабый пароль!",
    .En = "Weak password!",
    .Ch = "密码强度太弱！",
    .Fr = "Mot de passe trop faible !",
    .Ge = "Schwaches Passwort!",
    .Ja = "パスワードが弱すぎます！",
    .Po = "Senha fraca!",
    .Sp = "¡Contraseña débil!",
    .Hi = "कमज़ोर पासवर्ड!",
};

const MessageTexts kEmailAlreadyInUse = {
    .Ru = "Эта почта уже используется другим лётчиком!",
    .En = "This email is already in use by another pilot!",
    .Ch = "该电子邮箱已被其他飞行员使用！",
    .Fr = "Cet e-mail est déjà utilisé par un autre pilote !",
    .Ge = "Diese E-Mail-Adresse wird bereits von einem anderen Piloten verwendet!",
    .Ja = "このメールアドレスは既に他のパイロットが使用しています！",
    .Po = "Este e-mail já está em uso por outro piloto!",
    .Sp = "¡Este correo electrónico ya lo usa otro piloto!",
    .Hi = "यह ईमेल पहले से किसी दूसरे पायलट द्वारा उपयोग में है!",
};

const MessageTexts kInvalidEmail = {
    .Ru = "Некорректный Email!",
    .En = "Invalid email!",
    .Ch = "电子邮箱无效！",
    .Fr = "E-mail invalide !",
    .Ge = "Ungültige E-Mail-Adresse!",
    .Ja = "無効なメールアドレスです！",
    .Po = "E-mail inválido!",
    .Sp = "¡Correo electrónico no válido!",
    .Hi = "अमान्य ईमेल!",
};

const MessageTexts kSuccessRegistration = {
    .Ru = "Успешная регистрация! Теперь войдите в аккаунт",
    .En = "Successful registration! Now log in to your account",
    .Ch = "注册成功！现在请登录您的账户",
    .Fr = "Inscription réussie ! Connectez-vous maintenant à votre compte",
    .Ge = "Registrierung erfolgreich! Melden Sie sich jetzt bei Ihrem Konto an",
    .Ja = "登録が完了しました！アカウントにログインしてください",
    .Po = "Registro concluído com sucesso! Agora entre na sua conta",
    .Sp = "¡Registro completado! Ahora inicia sesión en tu cuenta",
    .Hi = "पंजीकरण सफल! अब अपने खाते में लॉग इन करें",
};

const MessageTexts kPasswordsDoNotMatch = {
    .Ru = "Пароли не совпадают!",
    .En = "Passwords do not match!",
    .Ch = "两次输入的密码不一致！",
    .Fr = "Les mots de passe ne correspondent pas !",
    .Ge = "Die Passwörter stimmen nicht überein!",
    .Ja = "パスワードが一致しません！",
    .Po = "As senhas não coincidem!",
    .Sp = "¡Las contraseñas no coinciden!",
    .Hi = "पासवर्ड मेल नहीं खाते!",
};

// Every language breaks the line after the first sentence, so the text needs room for two lines.
const MessageTexts kErrorTooManyAttempts = {
    .Ru = "Слишком много попыток входа.\nПопробуйте позже.",
    .En = "Too many sign-in attempts.\nTry again later.",
    .Ch = "登录尝试次数过多。\n请稍后再试。",
    .Fr = "Trop de tentatives de connexion.\nRéessayez plus tard.",
    .Ge = "Zu viele Anmeldeversuche.\nVersuchen Sie es später erneut.",
    .Ja = "サインインの試行が多すぎます。\nしばらくしてからお試しください。",
    .Po = "Muitas tentativas de entrada.\nTente novamente mais tarde.",
    .Sp = "Demasiados intentos de inicio de sesión.\nInténtalo más tarde.",
    .Hi = "साइन इन के बहुत अधिक प्रयास।\nबाद में पुनः प्रयास करें।",
};

// The order follows the method declarations in the header, not the constants above:
// ErrorTooManyAttempts stands eighth though its text comes last. The compiler does not tie a key
// to its method, so a new message needs its constant, its entry here and its method added
// together.
const MessageEntry kMessages[] = {
    {"PilotOnlyLettersAndDigits", &kPilotOnlyLettersAndDigits},
    {"ErrorConnection", &kErrorConnection},
    {"ErrorEmail", &kErrorEmail},
    {"ErrorNonPassword", &kErrorNonPassword},
    {"ErrorPassword", &kErrorPassword},
    {"ErrorFormMail", &kErrorFormMail},
    {"ErrorPilot", &kErrorPilot},
    {"ErrorTooManyAttempts", &kErrorTooManyAttempts},
    {"MissingEmail", &kMissingEmail},
    {"MissingPassword", &kMissingPassword},
    {"WeakPassword", &kWeakPassword},
    {"EmailAlreadyInUse", &kEmailAlreadyInUse},
    {"InvalidEmail", &kInvalidEmail},
    {"SuccessRegistration", &kSuccessRegistration},
    {"PasswordsDoNotMatch", &kPasswordsDoNotMatch},
};

}  // namespace

// The text comes from shared_texts.h, so a change there reaches any other table that uses it.
std::string Translator::PilotOnlyLettersAndDigits() {
  return Text(kPilotOnlyLettersAndDigits);
}
// Going through Text matters beyond this message: the language chosen here is the one the
// registration errors below keep.
std::string Translator::ErrorConnection() {
  return Text(kErrorConnection);
}
std::string Translator::ErrorEmail() {
  return Text(kErrorEmail);
}
std::string Translator::ErrorNonPassword() {
  return Text(kErrorNonPassword);
}
std::string Translator::ErrorPassword() {
  return Text(kErrorPassword);
}
std::string Translator::ErrorFormMail() {
  return Text(kErrorFormMail);
}
std::string Translator::ErrorPilot() {
  return Text(kErrorPilot);
}
std::string Translator::ErrorTooManyAttempts() {
  return Text(kErrorTooManyAttempts);
}
// Keeps the language of the earlier ErrorConnection call. If that call chose French and the player
// then switched to German, this still returns "E-mail manquant !".
std::string Translator::MissingEmail() {
  return TextInPreviousLanguage(kMissingEmail);
}
std::string Translator::MissingPassword() {
  return TextInPreviousLanguage(kMissingPassword);
}
// Must not be the first call on a new table, because there would be no earlier choice of language
// to keep.
std::string Translator::WeakPassword() {
  return TextInPreviousLanguage(kWeakPassword);
}
std::string Translator::EmailAlreadyInUse() {
  return TextInPreviousLanguage(kEmailAlreadyInUse);
}
std::string Translator::InvalidEmail() {
  return TextInPreviousLanguage(kInvalidEmail);
}
// Text chooses the language afresh, so this message can differ in language from a registration
// error shown just before.
std::string Translator::SuccessRegistration() {
  return Text(kSuccessRegistration);
}
std::string Translator::PasswordsDoNotMatch() {
  return Text(kPasswordsDoNotMatch);
}

// Static, so it needs no Locale and no table object. The entries do not depend on the language:
// each points to all nine texts, and the span stays valid because the array lives as long as the
// program.
std::span<const MessageEntry> Translator::Messages() {
  return kMessages;
}

}  // namespace game::text
