#pragma once
// The views of the sign-in box by number, as the window and its forms name
// them: 0 to 2 the outside-account pages, 3 the own-account form, 4 the
// choice view, 5 the registration form.

enum class LoginView { QQ = 0, Weibo = 1, Weixin = 2, OwnAccount = 3, Choice = 4, Registration = 5 };
