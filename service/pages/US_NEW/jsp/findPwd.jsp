<!DOCTYPE html>
<html lang="zh-CN">
<head><meta charset="utf-8"><title>找回密码 · vesk</title><link rel="stylesheet" href="/vesk/assets/vesk.css"></head>
<body>
<header class="top"><h1>找回密码</h1></header>
<main class="prose">
  <p>输入注册时使用的手机号码，我们会发送一条重置密码的短信。</p>
  <form id="reset">
    <input id="mobile" type="tel" maxlength="11" placeholder="请输入中国大陆11位手机号码"
           style="padding:8px 12px;border-radius:16px;border:1px solid #2f323b;background:#1f2127;color:#e9e7e2;width:260px">
    <button class="action" type="submit">发送重置短信</button>
  </form>
  <p id="result"></p>
</main>
<script>
document.getElementById('reset').addEventListener('submit', function (event) {
  event.preventDefault();
  const mobile = document.getElementById('mobile').value;
  document.getElementById('result').textContent = /^1[3-9]\d{9}$/.test(mobile)
    ? '如果该号码已注册，重置短信将在一分钟内送达。' : '请输入符合规范的中国大陆手机号码。';
});
</script>
</body>
</html>
