#!/usr/bin/env python3
"""Writes demo/Launcher/launcher-lang.ini, the language file the launcher ships.

The file is UTF-16LE with a byte-order mark and CR LF line ends, the form the INI reader keeps
as Unicode. Values cannot hold line breaks (the reader has no escapes), so every text is one line.
Run from anywhere: python3 scripts/make_launcher_lang.py
"""
import pathlib

OFFERED = "0804,0409,0404,0C04,1404,0411"

DEFAULT = [
    ("lang", OFFERED),
    # A system language that none of the chains reach starts in English.
    ("rel", "0409"),
]

ZH_CN = [
    ("00000000", "简体中文"),
    ("00000001", "中国"),
    ("font", "WenQuanYi Micro Hei,9,134"),
    ("bgclr", "-1"),
    ("01000001", "Zelvix 游戏启动器 v{1}"),
    ("01000101", "Launcher/logo.png"),
    ("01000201", "Launcher/launcher.ico"),
    ("01050110", "游戏版本"),
    ("01060000", "语言设置"),
    ("0F000000", "installcontrol.msi"),
    ("0F000001", "启动器加载时发生意外错误，即将退出。请重新打开启动器；如果问题依旧，请把下面的错误代码告诉服务器管理员。"),
    ("0F000004", "无法打开安装程序 {1}。请确认该文件存在，或手动运行它。"),
    ("0F000007", "系统缺少 GB18030 (代码页 54936) 支持，部分中文可能无法正确显示或发送。启动器将继续运行。"),
    ("0F00000B", "启动器无法在当前文件夹中写入文件，即将退出。请把游戏安装到有写入权限的文件夹，或换一个有写入权限的账户运行启动器。"),
    ("0F00000E", "启动器正在区域模拟工具 (如 AppLocale) 下运行，即将退出。请直接打开启动器，不要通过区域模拟工具启动。"),
    ("0F000010", "启动器需要的控件尚未安装。是否现在安装？"),
    ("0F000011", "启动器所在文件夹的路径含有当前系统编码无法表示的字符，系统读到的路径是：{1}。请把游戏移到只含英文字母和数字的路径下，或更改系统区域设置后再试。"),
    ("10010000", "登录设置"),
    ("10010101", "服务器地址:"),
    ("10010102", "&C.启动游戏"),
    ("10010103", "用户名:"),
    ("10010104", "密码:"),
    ("10010105", "服务器端口:"),
    ("10010106", "&R.注册账号"),
    ("10020000", "注册新账号"),
    ("10020101", "&S.提交注册"),
    ("10020103", "用户名:"),
    ("10020104", "密码:"),
    ("10020105", "确认密码:"),
    ("10020106", "昵称:"),
    ("10020107", "男"),
    ("10020108", "女"),
    ("10020109", "角色性别:"),
    ("1002010A", "密保邮箱:"),
    ("10030101", "&U.检查更新"),
    ("10040000", "网络设置"),
    ("10050000", "Direct3D 版本设置"),
    ("1F000001", "用户名太长：最多 16 个字符。请缩短后再试。"),
    ("1F000002", "用户名只能包含英文字母、数字、“.” 和 “_”。请修改后再试。"),
    ("1F000003", "无法连接到服务器，或服务器在 5 秒内没有响应。请检查服务器地址、端口和网络连接后重试。"),
    ("1F000004", "该账号不存在。请检查用户名，或先注册一个新账号。"),
    ("1F000005", "密码错误，请重新输入。"),
    ("1F000006", "与服务器的连接出错，已断开。请检查网络后重试。"),
    ("1F000007", "密码太长：最多 16 个字节 (16 个英文字母或数字，或 8 个汉字)。"),
    ("1F000008", "注册成功！用户名已填入登录栏，输入密码即可启动游戏。"),
    ("1F000009", "该用户名已被注册，请换一个用户名。"),
    ("1F00000A", "两次输入的密码不一致，请重新输入。"),
    ("1F00000B", "该昵称已被使用，请换一个昵称。"),
    ("1F00000C", "服务器返回了无法识别的结果。请确认启动器和服务器都是最新版本，或联系服务器管理员。"),
    ("1F00000D", "请填写所有必填项 (用户名、密码、服务器地址和端口，注册时还需填写昵称) 后再试。"),
    ("1F00000E", "服务器不接受这个密保邮箱，请检查地址是否正确，或换一个邮箱。"),
    ("1F00000F", "服务器正忙或正在维护，暂时无法处理请求。请稍后再试。"),
    ("1F000010", "昵称太长：最多 12 个字节 (12 个英文字母或数字，或 6 个汉字)。"),
    ("1F000011", "服务器不接受当前的游戏版本 {1}：{2} 请更新游戏后再试。"),
    ("1F000012", "该账号已被停用：{1} 如有疑问，请联系服务器管理员。"),
    ("1F000013", "发现新版本 {1}。是否现在打开下载页面？"),
    ("1F000014", "您的游戏已是最新版本。"),
    ("1F000015", "检查更新失败。请检查网络连接，稍后再试。"),
    ("1F000040", "游戏已启动，但会显示乱码：Wine 需要区域设置 {1}，而系统未安装它，用于生成它的区域设置源文件也不在 {2} 中。解决方法：安装它们（sudo apt install locales），或为整个系统启用 {1}（sudo dpkg-reconfigure locales），然后重新启动游戏。"),
    ("1F000041", "游戏已启动，但会显示乱码：Wine 需要区域设置 {1}，而系统未安装它，用于生成它的程序 localedef 也不存在。解决方法：安装它（sudo apt install libc-bin locales），或为整个系统启用 {1}（sudo dpkg-reconfigure locales），然后重新启动游戏。"),
    ("1F000042", "游戏已启动，但会显示乱码：Wine 需要区域设置 {1}，而系统未安装它，{2} 中也没有足够的空间来生成它（需要 16 MiB）。解决方法：在那里腾出空间，或为整个系统启用 {1}（sudo dpkg-reconfigure locales），然后重新启动游戏。"),
    ("1F000043", "游戏已启动，但会显示乱码：Wine 需要区域设置 {1}，而系统未安装它，生成它时出错：{2}。解决方法：为整个系统启用 {1}（sudo dpkg-reconfigure locales），然后重新启动游戏。"),
    ("1F000044", "无法打开下载页面：桌面的打开程序 xdg-open 未安装。请安装它（sudo apt install xdg-utils），或在网页浏览器中手动打开此地址：{1}"),
    ("1F000045", "无法打开下载页面：桌面的打开程序未能打开它（{2}）。请安装网页浏览器并将其设为默认浏览器（xdg-settings set default-web-browser），或在网页浏览器中手动打开此地址：{1}"),
]

EN_US = [
    ("00000000", "English"),
    ("00000001", "United States"),
    ("font", "DejaVu Sans,9,0"),
    ("bgclr", "-1"),
    ("01000001", "Zelvix Launcher v{1}"),
    ("01000101", "Launcher/logo.png"),
    ("01000201", "Launcher/launcher.ico"),
    ("01050110", "Game version"),
    ("01060000", "Language"),
    ("0F000000", "installcontrol.msi"),
    ("0F000001", "An unexpected error occurred while the launcher was loading, so it will close now. Please start it again; if the problem persists, give the error code below to the server's administrator."),
    ("0F000004", "Could not open the installer {1}. Make sure the file exists, or run it yourself."),
    ("0F000007", "Your system lacks support for code page 54936 (GB18030), so some Chinese text may not be shown or sent correctly. The launcher will continue."),
    ("0F00000B", "The launcher cannot write files in its current folder and will close now. Install the game in a folder you can write to, or run the launcher with an account that may write there."),
    ("0F00000E", "The launcher is running under a locale emulator (such as AppLocale) and will close now. Please start the launcher directly, without the emulator."),
    ("0F000010", "A component the launcher needs is not installed. Install it now?"),
    ("0F000011", "The path of the launcher's folder contains characters your system's code page cannot represent; the system reads it as: {1}. Move the game to a folder whose path uses only English letters and digits, or change the system locale, then try again."),
    ("10010000", "Sign in"),
    ("10010101", "Server address:"),
    ("10010102", "&Start Game"),
    ("10010103", "Account ID:"),
    ("10010104", "Password:"),
    ("10010105", "Server port:"),
    ("10010106", "&Register"),
    ("10020000", "New account"),
    ("10020101", "Su&bmit"),
    ("10020103", "Account ID:"),
    ("10020104", "Password:"),
    ("10020105", "Confirm password:"),
    ("10020106", "Nickname:"),
    ("10020107", "Male"),
    ("10020108", "Female"),
    ("10020109", "Character gender:"),
    ("1002010A", "Recovery e-mail:"),
    ("10030101", "Check for &Updates"),
    ("10040000", "Network"),
    ("10050000", "Direct3D version"),
    ("1F000001", "The account ID is too long: at most 16 characters. Please shorten it and try again."),
    ("1F000002", "The account ID may only contain English letters, digits, \u201c.\u201d and \u201c_\u201d. Please change it and try again."),
    ("1F000003", "Could not reach the server, or it did not answer within 5 seconds. Check the server address, the port and your network connection, then try again."),
    ("1F000004", "There is no account with this ID. Check the account ID, or register a new account first."),
    ("1F000005", "The password is wrong. Please enter it again."),
    ("1F000006", "The connection to the server failed and was closed. Check your network and try again."),
    ("1F000007", "The password is too long: at most 16 bytes (16 English letters or digits, or 8 Chinese characters)."),
    ("1F000008", "Your account has been created. Its ID is now filled in above; enter your password to start the game."),
    ("1F000009", "This account ID is already taken. Please choose another one."),
    ("1F00000A", "The two passwords do not match. Please enter them again."),
    ("1F00000B", "This nickname is already in use. Please choose another one."),
    ("1F00000C", "The server sent an answer the launcher does not understand. Make sure the launcher and the server are up to date, or contact the server's administrator."),
    ("1F00000D", "Please fill in every required field (account ID, password, server address and port; to register, also a nickname) and try again."),
    ("1F00000E", "The server did not accept this recovery e-mail address. Check that it is correct, or use another one."),
    ("1F00000F", "The server is busy or under maintenance and cannot handle your request right now. Please try again later."),
    ("1F000010", "The nickname is too long: at most 12 bytes (12 English letters or digits, or 6 Chinese characters)."),
    ("1F000011", "The server does not accept your game version {1}: {2} Please update the game and try again."),
    ("1F000012", "This account has been suspended: {1} If you have questions, contact the server's administrator."),
    ("1F000013", "A new game version, {1}, is available. Open the download page now?"),
    ("1F000014", "Your game is up to date."),
    ("1F000015", "The update check failed. Check your network connection and try again later."),
    ("1F000040", "The game was started, but it will show garbled text: Wine needs the locale {1}, which is not installed, and the locale sources to make it are missing from {2}. To fix it, install them (sudo apt install locales), or enable {1} for the whole system (sudo dpkg-reconfigure locales), then start the game again."),
    ("1F000041", "The game was started, but it will show garbled text: Wine needs the locale {1}, which is not installed, and localedef, the program that makes it, is missing. To fix it, install it (sudo apt install libc-bin locales), or enable {1} for the whole system (sudo dpkg-reconfigure locales), then start the game again."),
    ("1F000042", "The game was started, but it will show garbled text: Wine needs the locale {1}, which is not installed, and there is not enough free space in {2} to make it (16 MiB are needed). To fix it, free some space there, or enable {1} for the whole system (sudo dpkg-reconfigure locales), then start the game again."),
    ("1F000043", "The game was started, but it will show garbled text: Wine needs the locale {1}, which is not installed, and making it failed: {2}. To fix it, enable {1} for the whole system (sudo dpkg-reconfigure locales), then start the game again."),
    ("1F000044", "The download page cannot be opened: xdg-open, the desktop's opener, is not installed. Install it (sudo apt install xdg-utils), or open this address in your web browser yourself: {1}"),
    ("1F000045", "The download page could not be opened: the desktop's opener gave up ({2}). Install a web browser and make it the default (xdg-settings set default-web-browser), or open this address in your web browser yourself: {1}"),
]

ZH_TW = [
    ("00000000", "繁體中文"),
    ("00000001", "台灣"),
    ("font", "WenQuanYi Micro Hei,9,136"),
    ("bgclr", "-1"),
    ("01000001", "Zelvix 遊戲啟動器 v{1}"),
    ("01000101", "Launcher/logo.png"),
    ("01000201", "Launcher/launcher.ico"),
    ("01050110", "遊戲版本"),
    ("01060000", "語言設定"),
    ("0F000000", "installcontrol.msi"),
    ("0F000001", "啟動器載入時發生意外錯誤，即將關閉。請重新開啟啟動器；若問題仍然存在，請將下方的錯誤代碼告知伺服器管理員。"),
    ("0F000004", "無法開啟安裝程式 {1}。請確認該檔案存在，或手動執行它。"),
    ("0F000007", "系統缺少 GB18030 (字碼頁 54936) 支援，部分簡體中文可能無法正確顯示或傳送。啟動器將繼續執行。"),
    ("0F00000B", "啟動器無法在目前的資料夾中寫入檔案，即將關閉。請將遊戲安裝到具有寫入權限的資料夾，或改用具有寫入權限的帳戶執行啟動器。"),
    ("0F00000E", "啟動器正在地區模擬工具 (如 AppLocale) 下執行，即將關閉。請直接開啟啟動器，不要透過地區模擬工具啟動。"),
    ("0F000010", "啟動器所需的元件尚未安裝。是否立即安裝？"),
    ("0F000011", "啟動器所在資料夾的路徑含有目前系統編碼無法表示的字元，系統讀到的路徑為：{1}。請將遊戲移到只含英文字母和數字的路徑下，或變更系統地區設定後再試。"),
    ("10010000", "登入設定"),
    ("10010101", "伺服器位址:"),
    ("10010102", "&C.啟動遊戲"),
    ("10010103", "帳號:"),
    ("10010104", "密碼:"),
    ("10010105", "伺服器連接埠:"),
    ("10010106", "&R.註冊帳號"),
    ("10020000", "註冊新帳號"),
    ("10020101", "&S.送出註冊"),
    ("10020103", "帳號:"),
    ("10020104", "密碼:"),
    ("10020105", "確認密碼:"),
    ("10020106", "暱稱:"),
    ("10020107", "男"),
    ("10020108", "女"),
    ("10020109", "角色性別:"),
    ("1002010A", "密保信箱:"),
    ("10030101", "&U.檢查更新"),
    ("10040000", "網路設定"),
    ("10050000", "Direct3D 版本設定"),
    ("1F000001", "帳號太長：最多 16 個字元。請縮短後再試。"),
    ("1F000002", "帳號只能包含英文字母、數字、「.」和「_」。請修改後再試。"),
    ("1F000003", "無法連線到伺服器，或伺服器在 5 秒內沒有回應。請檢查伺服器位址、連接埠和網路連線後重試。"),
    ("1F000004", "此帳號不存在。請檢查帳號，或先註冊一個新帳號。"),
    ("1F000005", "密碼錯誤，請重新輸入。"),
    ("1F000006", "與伺服器的連線發生錯誤，已中斷。請檢查網路後重試。"),
    ("1F000007", "密碼太長：最多 16 個位元組 (16 個英文字母或數字，或 8 個中文字)。"),
    ("1F000008", "註冊成功！帳號已填入登入欄，輸入密碼即可啟動遊戲。"),
    ("1F000009", "此帳號已被註冊，請換一個帳號。"),
    ("1F00000A", "兩次輸入的密碼不一致，請重新輸入。"),
    ("1F00000B", "此暱稱已被使用，請換一個暱稱。"),
    ("1F00000C", "伺服器傳回了無法辨識的結果。請確認啟動器和伺服器都是最新版本，或聯絡伺服器管理員。"),
    ("1F00000D", "請填寫所有必填欄位 (帳號、密碼、伺服器位址和連接埠，註冊時還需填寫暱稱) 後再試。"),
    ("1F00000E", "伺服器不接受這個密保信箱，請檢查位址是否正確，或換一個信箱。"),
    ("1F00000F", "伺服器忙碌中或正在維護，暫時無法處理要求。請稍後再試。"),
    ("1F000010", "暱稱太長：最多 12 個位元組 (12 個英文字母或數字，或 6 個中文字)。"),
    ("1F000011", "伺服器不接受目前的遊戲版本 {1}：{2} 請更新遊戲後再試。"),
    ("1F000012", "此帳號已被停用：{1} 如有疑問，請聯絡伺服器管理員。"),
    ("1F000013", "發現新版本 {1}。是否立即開啟下載頁面？"),
    ("1F000014", "您的遊戲已是最新版本。"),
    ("1F000015", "檢查更新失敗。請檢查網路連線，稍後再試。"),
    ("1F000040", "遊戲已啟動，但會顯示亂碼：Wine 需要地區設定 {1}，而系統未安裝它，用來產生它的地區設定原始檔也不在 {2} 中。解決方法：安裝它們（sudo apt install locales），或為整個系統啟用 {1}（sudo dpkg-reconfigure locales），然後重新啟動遊戲。"),
    ("1F000041", "遊戲已啟動，但會顯示亂碼：Wine 需要地區設定 {1}，而系統未安裝它，用來產生它的程式 localedef 也不存在。解決方法：安裝它（sudo apt install libc-bin locales），或為整個系統啟用 {1}（sudo dpkg-reconfigure locales），然後重新啟動遊戲。"),
    ("1F000042", "遊戲已啟動，但會顯示亂碼：Wine 需要地區設定 {1}，而系統未安裝它，{2} 中也沒有足夠的空間來產生它（需要 16 MiB）。解決方法：在該處騰出空間，或為整個系統啟用 {1}（sudo dpkg-reconfigure locales），然後重新啟動遊戲。"),
    ("1F000043", "遊戲已啟動，但會顯示亂碼：Wine 需要地區設定 {1}，而系統未安裝它，產生它時發生錯誤：{2}。解決方法：為整個系統啟用 {1}（sudo dpkg-reconfigure locales），然後重新啟動遊戲。"),
    ("1F000044", "無法開啟下載頁面：桌面的開啟程式 xdg-open 未安裝。請安裝它（sudo apt install xdg-utils），或在網頁瀏覽器中手動開啟此網址：{1}"),
    ("1F000045", "無法開啟下載頁面：桌面的開啟程式未能開啟它（{2}）。請安裝網頁瀏覽器並將其設為預設瀏覽器（xdg-settings set default-web-browser），或在網頁瀏覽器中手動開啟此網址：{1}"),
]

# Hong Kong and Macao read Traditional Chinese: only their names are their own.
ZH_HK = [("00000000", "繁體中文"), ("00000001", "香港特別行政區"), ("rel", "0404")]
ZH_MO = [("00000000", "繁體中文"), ("00000001", "澳門特別行政區"), ("rel", "0404")]

# Japanese: the window and the most common messages; everything else comes from English.
JA_JP = [
    ("00000000", "日本語"),
    ("00000001", "日本"),
    ("rel", "0409"),
    ("font", "WenQuanYi Micro Hei,9,128"),
    ("01000001", "Zelvix ランチャー v{1}"),
    ("01050110", "ゲームバージョン"),
    ("01060000", "言語"),
    ("10010000", "ログイン"),
    ("10010101", "サーバーアドレス:"),
    ("10010102", "ゲーム開始(&S)"),
    ("10010103", "アカウントID:"),
    ("10010104", "パスワード:"),
    ("10010105", "サーバーポート:"),
    ("10010106", "新規登録(&R)"),
    ("10020000", "新規アカウント"),
    ("10020101", "登録する(&B)"),
    ("10020103", "アカウントID:"),
    ("10020104", "パスワード:"),
    ("10020105", "パスワード確認:"),
    ("10020106", "ニックネーム:"),
    ("10020107", "男性"),
    ("10020108", "女性"),
    ("10020109", "キャラクターの性別:"),
    ("1002010A", "復旧用メール:"),
    ("10030101", "更新を確認(&U)"),
    ("10040000", "ネットワーク"),
    ("10050000", "Direct3D バージョン"),
    ("1F000003", "サーバーに接続できないか、5 秒以内に応答がありませんでした。サーバーアドレス、ポート、ネットワーク接続を確認してから、もう一度お試しください。"),
    ("1F000004", "このIDのアカウントは存在しません。アカウントIDを確認するか、先に新規登録してください。"),
    ("1F000005", "パスワードが違います。もう一度入力してください。"),
    ("1F000008", "アカウントを作成しました。IDは入力済みです。パスワードを入力してゲームを開始してください。"),
    ("1F00000A", "2 つのパスワードが一致しません。もう一度入力してください。"),
    ("1F000014", "ゲームは最新です。"),
]

# Chinese neither listed nor covered above (Singapore, a bare "zh" locale) reads Simplified.
ZH_SG = [("rel", "0804")]
ZH = [("rel", "0804")]

SECTIONS = [
    ("Default", DEFAULT),
    ("0804", ZH_CN),
    ("0409", EN_US),
    ("0404", ZH_TW),
    ("0C04", ZH_HK),
    ("1404", ZH_MO),
    ("0411", JA_JP),
    ("1004", ZH_SG),
    ("0004", ZH),
]


def render():
    lines = ["; Launcher language file: one section per language, keys are text IDs in hexadecimal.",
             "; Written by scripts/make_launcher_lang.py; result codes: docs/result-codes.md."]
    for name, entries in SECTIONS:
        lines.append("")
        lines.append(f"[{name}]")
        keys = set()
        for key, value in entries:
            assert key not in keys, (name, key)
            assert "\n" not in value and "\r" not in value, (name, key)
            keys.add(key)
            lines.append(f"{key}={value}")
    return "\r\n".join(lines) + "\r\n"


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    target = root / "demo" / "Launcher" / "launcher-lang.ini"
    target.write_bytes(b"\xff\xfe" + render().encode("utf-16-le"))


if __name__ == "__main__":
    main()
