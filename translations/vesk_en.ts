<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AppDelegate</name>
    <message>
        <source>网络断开连接</source>
        <translation>Network disconnected</translation>
    </message>
    <message>
        <source>你好像已经与网络断开连接。</source>
        <translation>You seem to be offline.</translation>
    </message>
    <message>
        <source>我知道了</source>
        <translation>Got it</translation>
    </message>
    <message>
        <source>本地播放服务没有启动：在它恢复之前无法播放歌曲。请重新启动 vesk。</source>
        <translation>The local playback service did not start: tracks cannot play until it is back. Please restart vesk.</translation>
    </message>
</context>
<context>
    <name>AudioOutputPanel</name>
    <message>
        <source>正在查找输出设备…</source>
        <translation>Looking for output devices…</translation>
    </message>
    <message>
        <source>复制 PipeWire 配置</source>
        <translation>Copy PipeWire settings</translation>
    </message>
    <message>
        <source>固定音量（比特完美）</source>
        <translation>Fixed volume (bit-perfect)</translation>
    </message>
    <message>
        <source>播放器音量保持 100%，在功放或 DAC 上调节音量</source>
        <translation>The player stays at 100% volume; set the volume on your amplifier or DAC</translation>
    </message>
    <message>
        <source>输出设备</source>
        <translation>Output device</translation>
    </message>
    <message>
        <source>信号路径</source>
        <translation>Signal path</translation>
    </message>
    <message>
        <source>音量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>PulseAudio（系统默认输出）</source>
        <translation>PulseAudio (system default output)</translation>
    </message>
    <message>
        <source>PulseAudio：%1</source>
        <translation>PulseAudio: %1</translation>
    </message>
    <message>
        <source>ALSA 直通：%1</source>
        <translation>ALSA direct: %1</translation>
    </message>
    <message>
        <source>%1（未找到）</source>
        <translation>%1 (not found)</translation>
    </message>
    <message>
        <source>无法使用这个输出：%1</source>
        <translation>Cannot use this output: %1</translation>
    </message>
    <message>
        <source>pulse（%1）</source>
        <translation>pulse (%1)</translation>
    </message>
    <message>
        <source>源：还没有播放</source>
        <translation>Source: nothing played yet</translation>
    </message>
    <message>
        <source>输出：%1</source>
        <translation>Output: %1</translation>
    </message>
    <message>
        <source>源：没有送到设备</source>
        <translation>Source: not reaching the device</translation>
    </message>
    <message>
        <source>非比特完美</source>
        <translation>Not bit-perfect</translation>
    </message>
    <message>
        <source>源：FLAC %1</source>
        <translation>Source: FLAC %1</translation>
    </message>
    <message>
        <source>输出：%1 → %2</source>
        <translation>Output: %1 → %2</translation>
    </message>
    <message>
        <source>正在向声音服务器确认…</source>
        <translation>Checking with the sound server…</translation>
    </message>
    <message>
        <source>比特完美：声音原样送到设备</source>
        <translation>Bit-perfect: the sound reaches the device unchanged</translation>
    </message>
    <message>
        <source>复制下面的配置保存为 %1，然后重启声音服务器（systemctl --user restart pipewire pipewire-pulse）</source>
        <translation>Save the settings below as %1, then restart the sound server (systemctl --user restart pipewire pipewire-pulse)</translation>
    </message>
</context>
<context>
    <name>ControlBar</name>
    <message>
        <source>上一首</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>播放/暂停</source>
        <translation>Play/Pause</translation>
    </message>
    <message>
        <source>下一首</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>播放状态</source>
        <translation>Playback status</translation>
    </message>
    <message>
        <source>顺序播放</source>
        <translation>In order</translation>
    </message>
    <message>
        <source>显示/隐藏播放列表</source>
        <translation>Show/hide play queue</translation>
    </message>
    <message>
        <source>打开专辑页面</source>
        <translation>Open album page</translation>
    </message>
    <message>
        <source>播放进度</source>
        <translation>Playback position</translation>
    </message>
    <message>
        <source>静音</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>音量</source>
        <translation>Volume</translation>
    </message>
</context>
<context>
    <name>DownloadingListModel</name>
    <message>
        <source>缓存失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>Waiting</translation>
    </message>
</context>
<context>
    <name>FirstDownloadNotice</name>
    <message>
        <source>已加入缓存</source>
        <translation>Added to the cache</translation>
    </message>
    <message>
        <source>缓存好的歌曲不需要网络也能播放。
在左侧的“缓存管理”里可以看到缓存的进度，暂停、继续或删除任务。</source>
        <translation>Cached tracks play without a network.
Open “Cache” on the left to follow the progress and to pause, resume or delete tasks.</translation>
    </message>
    <message>
        <source>我知道了</source>
        <translation>Got it</translation>
    </message>
</context>
<context>
    <name>LoginChoiceView</name>
    <message>
        <source>vesk账号登录</source>
        <translation>Sign in with vesk</translation>
    </message>
    <message>
        <source>注册</source>
        <translation>Sign up</translation>
    </message>
    <message>
        <source>微博</source>
        <translation>Weibo</translation>
    </message>
    <message>
        <source>微信</source>
        <translation>WeChat</translation>
    </message>
    <message>
        <source>无损音乐，随时聆听</source>
        <translation>Lossless music, whenever you like</translation>
    </message>
    <message>
        <source>其他账号登录</source>
        <translation>Sign in with another account</translation>
    </message>
</context>
<context>
    <name>MainMenu</name>
    <message>
        <source>控制</source>
        <translation>Controls</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>下一首</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>上一首</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>播放模式</source>
        <translation>Play mode</translation>
    </message>
    <message>
        <source>音量加</source>
        <translation>Volume up</translation>
    </message>
    <message>
        <source>音量减</source>
        <translation>Volume down</translation>
    </message>
    <message>
        <source>查看</source>
        <translation>View</translation>
    </message>
    <message>
        <source>显示上一页</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>显示下一页</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>刷新页面</source>
        <translation>Reload page</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>用户协议</source>
        <translation>Terms of use</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>切换播放模式</source>
        <translation>Change play mode</translation>
    </message>
    <message>
        <source>静音</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
</context>
<context>
    <name>PlayMode</name>
    <message>
        <source>单曲循环</source>
        <translation>Repeat one</translation>
    </message>
    <message>
        <source>列表循环</source>
        <translation>Repeat all</translation>
    </message>
    <message>
        <source>随机播放</source>
        <translation>Shuffle</translation>
    </message>
    <message>
        <source>顺序播放</source>
        <translation>In order</translation>
    </message>
</context>
<context>
    <name>PlaybackFeedback</name>
    <message>
        <source>这首歌</source>
        <translation>This track</translation>
    </message>
    <message>
        <source>《%1》</source>
        <translation>“%1”</translation>
    </message>
    <message>
        <source>%1无法播放：%2</source>
        <translation>%1 could not be played: %2</translation>
    </message>
    <message>
        <source>%1无法播放：%2（%3）</source>
        <translation>%1 could not be played: %2 (%3)</translation>
    </message>
    <message>
        <source>%1 正在缓冲（%2 秒）</source>
        <translation>%1 Buffering (%2 s)</translation>
    </message>
    <message>
        <source>%1 正在缓冲</source>
        <translation>%1 Buffering</translation>
    </message>
    <message>
        <source>%1 网络断开，正在重新连接…（%2 秒）</source>
        <translation>%1 Offline, reconnecting… (%2 s)</translation>
    </message>
</context>
<context>
    <name>PlaybackNotice</name>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>关闭提示</source>
        <translation>Close notice</translation>
    </message>
</context>
<context>
    <name>RVDownloadManager</name>
    <message>
        <source>删除歌曲</source>
        <translation>Delete track</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>还未缓存完毕，确定要删除任务吗？</source>
        <translation>Caching is not finished yet. Delete the task anyway?</translation>
    </message>
    <message>
        <source>当前歌曲:%1
%2</source>
        <translation>Track: %1
%2</translation>
    </message>
    <message>
        <source>确定要删除歌曲吗？</source>
        <translation>Delete the track?</translation>
    </message>
    <message>
        <source>确定要删除所有任务吗？</source>
        <translation>Delete all tasks?</translation>
    </message>
</context>
<context>
    <name>RVDownloadViewController</name>
    <message>
        <source>已缓存(%1)</source>
        <translation>Cached (%1)</translation>
    </message>
    <message>
        <source>已缓存</source>
        <translation>Cached</translation>
    </message>
    <message>
        <source>正在缓存(%1)</source>
        <translation>Caching (%1)</translation>
    </message>
    <message>
        <source>正在缓存</source>
        <translation>Caching</translation>
    </message>
</context>
<context>
    <name>RVDownloadedView</name>
    <message>
        <source>播放全部</source>
        <translation>Play all</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>删除歌曲</source>
        <translation>Delete track</translation>
    </message>
</context>
<context>
    <name>RVDownloadingView</name>
    <message>
        <source>全部开始</source>
        <translation>Start all</translation>
    </message>
    <message>
        <source>全部暂停</source>
        <translation>Pause all</translation>
    </message>
    <message>
        <source>清空列表</source>
        <translation>Clear list</translation>
    </message>
    <message>
        <source>开始缓存</source>
        <translation>Start caching</translation>
    </message>
    <message>
        <source>暂停缓存</source>
        <translation>Pause caching</translation>
    </message>
    <message>
        <source>删除任务</source>
        <translation>Delete task</translation>
    </message>
</context>
<context>
    <name>RVLoginController</name>
    <message>
        <source>Ruvo登录失败,请稍后再试</source>
        <translation>Sign-in failed. Please try again later.</translation>
    </message>
    <message>
        <source>注册失败，请稍后再试</source>
        <translation>Sign-up failed. Please try again later.</translation>
    </message>
    <message>
        <source>我知道了</source>
        <translation>Got it</translation>
    </message>
    <message>
        <source>登录失败：服务返回的用户编号无效</source>
        <translation>Sign-in failed: the service returned an invalid user ID</translation>
    </message>
    <message>
        <source>无法记住密码</source>
        <translation>Cannot remember the password</translation>
    </message>
    <message>
        <source>这台电脑没有可用的系统密钥环，vesk 不会保存你的密码。下次启动时将用当前会话自动登录，会话失效后请重新登录。</source>
        <translation>This computer has no system keyring available, so vesk will not save your password. Next time vesk starts it signs in with the current session; when that session expires, please sign in again.</translation>
    </message>
    <message>
        <source>登陆失败</source>
        <translation>Sign-in failed</translation>
    </message>
    <message>
        <source>登陆失败，请手动登陆。</source>
        <translation>Automatic sign-in failed. Please sign in yourself.</translation>
    </message>
    <message>
        <source>下线通知</source>
        <translation>Signed out</translation>
    </message>
    <message>
        <source>您的帐号在另一台设备上登录，您被迫下线
如非本人操作，建议您尽快修改密码以确保账号安全</source>
        <translation>Your account signed in on another device, so you were signed out here.
If that was not you, change your password soon to keep your account safe.</translation>
    </message>
    <message>
        <source>非常抱歉，系统错误导致注册失败</source>
        <translation>Sorry, a system error made the sign-up fail</translation>
    </message>
</context>
<context>
    <name>RVLoginWindowController</name>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
</context>
<context>
    <name>RVMainWindow</name>
    <message>
        <source>显示上一页</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>显示下一页</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>刷新页面</source>
        <translation>Reload page</translation>
    </message>
    <message>
        <source>未登录</source>
        <translation>Not signed in</translation>
    </message>
</context>
<context>
    <name>RVMainWindowController</name>
    <message>
        <source>固定音量（比特完美）</source>
        <translation>Fixed volume (bit-perfect)</translation>
    </message>
    <message>
        <source>播放/暂停</source>
        <translation>Play/Pause</translation>
    </message>
    <message>
        <source>下一首</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>上一首</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>显示上一页</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>显示下一页</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>音量加</source>
        <translation>Volume up</translation>
    </message>
    <message>
        <source>音量减</source>
        <translation>Volume down</translation>
    </message>
    <message>
        <source>刷新页面</source>
        <translation>Reload page</translation>
    </message>
    <message>
        <source>vesk 高于音乐</source>
        <translation>vesk · beyond music</translation>
    </message>
    <message>
        <source>未登录</source>
        <translation>Not signed in</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>退出登录</source>
        <translation>Sign out</translation>
    </message>
    <message>
        <source>静音</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>取消静音</source>
        <translation>Unmute</translation>
    </message>
    <message>
        <source>切换播放模式</source>
        <translation>Change play mode</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>播放</source>
        <translation>Play</translation>
    </message>
</context>
<context>
    <name>RVPlayer</name>
    <message>
        <source>播放已停止：音频输出不可用，请在“设置”中检查声音输出</source>
        <translation>Playback stopped: the audio output is unavailable. Check the sound output in Settings.</translation>
    </message>
    <message numerus="yes">
        <source>连续 %n 首歌无法播放，播放已停止（%1）</source>
        <translation>
            <numerusform>Playback stopped: %n track in a row could not be played (%1)</numerusform>
            <numerusform>Playback stopped: %n tracks in a row could not be played (%1)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RVPopListCellView</name>
    <message>
        <source>无法播放 · %1</source>
        <translation>Cannot play · %1</translation>
    </message>
</context>
<context>
    <name>RVPopoverSongListView</name>
    <message>
        <source>清空播放列表</source>
        <translation>Clear play queue</translation>
    </message>
    <message>
        <source>播放列表里还没有歌曲
在页面上点播放，歌曲会出现在这里</source>
        <translation>The play queue is empty
Press play on a page and its tracks appear here</translation>
    </message>
    <message>
        <source>缓存这首歌</source>
        <translation>Cache this track</translation>
    </message>
    <message>
        <source>从播放列表中删除</source>
        <translation>Remove from play queue</translation>
    </message>
    <message>
        <source>播放列表（%1）</source>
        <translation>Play queue (%1)</translation>
    </message>
    <message>
        <source>播放列表</source>
        <translation>Play queue</translation>
    </message>
    <message numerus="yes">
        <source>播放列表中的 %n 首歌将被移除，正在播放的歌曲会停止。</source>
        <translation>
            <numerusform>The %n track in the play queue will be removed and playback will stop.</numerusform>
            <numerusform>The %n tracks in the play queue will be removed and playback will stop.</numerusform>
        </translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>RVRuvoLoginView</name>
    <message>
        <source>用户名/手机号</source>
        <translation>User name / phone number</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>自动登录</source>
        <translation>Auto sign-in</translation>
    </message>
    <message>
        <source>记住密码</source>
        <translation>Remember password</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>忘记密码？</source>
        <translation>Forgot password?</translation>
    </message>
    <message>
        <source>注册账号</source>
        <translation>Create account</translation>
    </message>
    <message>
        <source>微博</source>
        <translation>Weibo</translation>
    </message>
    <message>
        <source>微信</source>
        <translation>WeChat</translation>
    </message>
    <message>
        <source>用户协议</source>
        <translation>Terms of use</translation>
    </message>
    <message>
        <source>隐私政策</source>
        <translation>Privacy policy</translation>
    </message>
    <message>
        <source>其他账号</source>
        <translation>Other accounts</translation>
    </message>
    <message>
        <source>vesk账号登录</source>
        <translation>Sign in with vesk</translation>
    </message>
    <message>
        <source>还没有输入登录名哦</source>
        <translation>Please enter your user name</translation>
    </message>
    <message>
        <source>还没有输入密码哦</source>
        <translation>Please enter your password</translation>
    </message>
</context>
<context>
    <name>RVRuvoRegisteredView</name>
    <message>
        <source>请输入中国大陆11位手机号码</source>
        <translation>11-digit mainland China mobile number</translation>
    </message>
    <message>
        <source>昵称，2~16位中文、英文、数字等</source>
        <translation>Nickname: 2–16 letters, digits or Chinese characters</translation>
    </message>
    <message>
        <source>设置密码</source>
        <translation>Choose a password</translation>
    </message>
    <message>
        <source>6~16位，需组合字母、数字或者符号</source>
        <translation>6–16 characters, mixing letters, digits or symbols</translation>
    </message>
    <message>
        <source>短信验证码</source>
        <translation>SMS code</translation>
    </message>
    <message>
        <source>获取验证码</source>
        <translation>Get code</translation>
    </message>
    <message>
        <source>我已阅读并同意</source>
        <translation>I agree to</translation>
    </message>
    <message>
        <source>用户协议</source>
        <translation>Terms of use</translation>
    </message>
    <message>
        <source>隐私政策</source>
        <translation>Privacy policy</translation>
    </message>
    <message>
        <source>注册并登录</source>
        <translation>Sign up and sign in</translation>
    </message>
    <message>
        <source>已有账号，去登录</source>
        <translation>Have an account? Sign in</translation>
    </message>
    <message>
        <source>注册vesk账号</source>
        <translation>Create a vesk account</translation>
    </message>
</context>
<context>
    <name>RVSelectTableView</name>
    <message>
        <source>发现音乐</source>
        <translation>DISCOVER</translation>
    </message>
    <message>
        <source>音乐日历</source>
        <translation>Music calendar</translation>
    </message>
    <message>
        <source>文章专栏</source>
        <translation>Articles</translation>
    </message>
    <message>
        <source>我的音乐</source>
        <translation>MY MUSIC</translation>
    </message>
    <message>
        <source>缓存管理</source>
        <translation>Cache</translation>
    </message>
    <message>
        <source>我的收藏</source>
        <translation>FAVOURITES</translation>
    </message>
    <message>
        <source>专辑收藏</source>
        <translation>Albums</translation>
    </message>
    <message>
        <source>文章收藏</source>
        <translation>Saved articles</translation>
    </message>
</context>
<context>
    <name>RVSettingViewController</name>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>音频输出</source>
        <translation>Audio output</translation>
    </message>
    <message>
        <source>修改密码</source>
        <translation>Change password</translation>
    </message>
    <message>
        <source>账号</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>自动设置</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>手动设置</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>选择“手动设置”后可以指定缓存空间</source>
        <translation>Choose “Manual” to set the cache size</translation>
    </message>
    <message>
        <source>清除播放缓存</source>
        <translation>Clear play cache</translation>
    </message>
    <message numerus="yes">
        <source>%n 首</source>
        <translation>
            <numerusform>%n track</numerusform>
            <numerusform>%n tracks</numerusform>
        </translation>
    </message>
    <message>
        <source>播放缓存</source>
        <translation>Play cache</translation>
    </message>
    <message>
        <source>缓存空间</source>
        <translation>Cache size</translation>
    </message>
    <message>
        <source>同时缓存</source>
        <translation>Parallel caching</translation>
    </message>
    <message>
        <source>缓存</source>
        <translation>Cache</translation>
    </message>
    <message>
        <source>启动后自动播放上次的歌曲</source>
        <translation>Play the last track on start</translation>
    </message>
    <message>
        <source>启动时自动登录</source>
        <translation>Sign in automatically on start</translation>
    </message>
    <message>
        <source>启动后自动继续未完成的缓存</source>
        <translation>Resume unfinished caching on start</translation>
    </message>
    <message>
        <source>启动</source>
        <translation>Start-up</translation>
    </message>
    <message>
        <source>窗口不在前台时，切歌显示桌面通知</source>
        <translation>Show a desktop notification for a new track when the window is in the background</translation>
    </message>
    <message>
        <source>桌面</source>
        <translation>Desktop</translation>
    </message>
    <message>
        <source>用户协议</source>
        <translation>Terms of use</translation>
    </message>
    <message>
        <source>隐私政策</source>
        <translation>Privacy policy</translation>
    </message>
    <message>
        <source>意见反馈</source>
        <translation>Send feedback</translation>
    </message>
    <message>
        <source>当前版本%1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>用户ID:%1</source>
        <translation>User ID: %1</translation>
    </message>
    <message>
        <source>播放时留下的临时文件将被删除（正在播放的歌曲除外），缓存管理里的歌曲不受影响。</source>
        <translation>The temporary files left by playback will be deleted (except the playing track). Tracks in Cache are not affected.</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>已清除，释放了 %1 MB</source>
        <translation>Cleared, %1 MB freed</translation>
    </message>
    <message>
        <source>播放缓存已经是空的</source>
        <translation>The play cache is already empty</translation>
    </message>
</context>
<context>
    <name>RegistrationFlow</name>
    <message>
        <source>获取失败，请稍后再试</source>
        <translation>Could not get a code. Please try again later.</translation>
    </message>
    <message>
        <source>未发送短信验证码</source>
        <translation>No SMS code has been sent</translation>
    </message>
    <message>
        <source>未输入短信验证码</source>
        <translation>Please enter the SMS code</translation>
    </message>
</context>
<context>
    <name>SignalPathVerdict</name>
    <message>
        <source>声音服务器上找不到这路声音，无法确认它是否被处理</source>
        <translation>The sound server does not list this stream, so whether it is processed cannot be confirmed</translation>
    </message>
    <message>
        <source>声音服务器以 %1 Hz 接收这路声音，源为 %2 Hz</source>
        <translation>The sound server takes this stream at %1 Hz; the source is %2 Hz</translation>
    </message>
    <message>
        <source>声音服务器把 %1 Hz 重采样为 %2 Hz</source>
        <translation>The sound server resamples %1 Hz to %2 Hz</translation>
    </message>
    <message>
        <source>另有 %1 路声音在同一输出上以 %2 Hz 播放；停止它后再播放这首</source>
        <translation>%1 other stream(s) play on the same output at %2 Hz; stop them, then play this track again</translation>
    </message>
    <message>
        <source>PipeWire 允许的采样率中没有 %1 Hz：把它加入 default.clock.allowed-rates</source>
        <translation>PipeWire does not allow %1 Hz: add it to default.clock.allowed-rates</translation>
    </message>
    <message>
        <source>声音服务器以 %1 位混音，源为 %2 位</source>
        <translation>The sound server mixes at %1 bits; the source is %2 bits</translation>
    </message>
    <message>
        <source>声音服务器中这路声音的音量为 %1%</source>
        <translation>This stream’s volume on the sound server is %1%</translation>
    </message>
    <message>
        <source>输出 %1 的音量为 %2%</source>
        <translation>The volume of output %1 is %2%</translation>
    </message>
    <message>
        <source>没有送到设备：%1</source>
        <translation>Not reaching the device: %1</translation>
    </message>
    <message>
        <source>播放器音量为 %1%，采样值被缩放</source>
        <translation>The player volume is %1%, so samples are scaled</translation>
    </message>
    <message>
        <source>打开“固定音量（比特完美）”，在功放或 DAC 上调节音量</source>
        <translation>Turn on “Fixed volume (bit-perfect)” and set the volume on your amplifier or DAC</translation>
    </message>
    <message>
        <source>输出格式与源不同（%1）</source>
        <translation>The output format differs from the source (%1)</translation>
    </message>
</context>
<context>
    <name>TrackFailure</name>
    <message>
        <source>无法取得这首歌的下载地址</source>
        <translation>could not get the track’s download address</translation>
    </message>
    <message>
        <source>这首歌下载失败</source>
        <translation>the track’s download failed</translation>
    </message>
    <message>
        <source>服务器一直没有发来这首歌的其余部分</source>
        <translation>the server never sent the rest of the track</translation>
    </message>
    <message>
        <source>网络断开连接</source>
        <translation>the network is disconnected</translation>
    </message>
    <message>
        <source>无法写入播放缓存</source>
        <translation>could not write to the play cache</translation>
    </message>
    <message>
        <source>缓存的文件无法读取</source>
        <translation>the cached file cannot be read</translation>
    </message>
    <message>
        <source>服务器发送的数据已损坏</source>
        <translation>the server sent damaged data</translation>
    </message>
    <message>
        <source>缓存的文件已损坏</source>
        <translation>the cached file is damaged</translation>
    </message>
    <message>
        <source>无法读取这首歌的数据</source>
        <translation>could not read the track’s data</translation>
    </message>
    <message>
        <source>这首歌的数据无法解码</source>
        <translation>the track’s data cannot be decoded</translation>
    </message>
    <message>
        <source>没有可用的音频输出</source>
        <translation>no audio output is available</translation>
    </message>
    <message>
        <source>音频输出没有在播放</source>
        <translation>the audio output is not playing</translation>
    </message>
</context>
<context>
    <name>Validation</name>
    <message>
        <source>请输入符合规范的中国大陆手机号码。</source>
        <translation>Please enter a valid mainland China mobile number.</translation>
    </message>
    <message>
        <source>昵称长度不符合规范，请重新输入。</source>
        <translation>The nickname’s length is not allowed. Please enter another.</translation>
    </message>
    <message>
        <source>昵称含有不符合规范的字符或词语，请重新输入。</source>
        <translation>The nickname contains characters or words that are not allowed. Please enter another.</translation>
    </message>
    <message>
        <source>密码不能为空</source>
        <translation>The password cannot be empty</translation>
    </message>
    <message>
        <source>密码长度不符合规范，请重新输入。</source>
        <translation>The password’s length is not allowed. Please enter another.</translation>
    </message>
    <message>
        <source>密码不允许纯数字</source>
        <translation>The password cannot be digits only</translation>
    </message>
    <message>
        <source>密码不允许纯字母</source>
        <translation>The password cannot be letters only</translation>
    </message>
    <message>
        <source>密码不允许纯符号</source>
        <translation>The password cannot be symbols only</translation>
    </message>
    <message>
        <source>2-20位字母/数字/汉字/下划线</source>
        <translation>2–20 letters, digits, Chinese characters or underscores</translation>
    </message>
    <message>
        <source>用户名不能由数字开头</source>
        <translation>The user name cannot start with a digit</translation>
    </message>
    <message>
        <source>请输入正确的邮箱</source>
        <translation>Please enter a valid email address</translation>
    </message>
    <message>
        <source>邮箱格式不符</source>
        <translation>The email address is not valid</translation>
    </message>
    <message>
        <source>请输入5位验证码</source>
        <translation>Please enter the 5-digit code</translation>
    </message>
</context>
</TS>
