-- Links between the pages point at their HTML forms: guide.ru.md#x becomes guide.ru.html#x.
function Link(link)
  if not link.target:match("^%a[%w+.-]*:") then
    link.target = link.target:gsub("%.md(#?)", ".html%1", 1)
  end
  return link
end
