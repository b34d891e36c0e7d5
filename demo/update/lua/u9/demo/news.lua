-- demo.news: code that arrives with the update (pack u9.txt from the content host).
local news = {}
news.logoWidth = 8

function news.message()
  return "new code from the update is running"
end

return news
