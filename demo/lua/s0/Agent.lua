-- Agent: the first entry module (pack s0.txt, always read from the package). It sets up what the
-- framework asks of the scripts before the game itself starts: the error handler, the quit
-- question and the report of script functions still held by the framework.

-- The error handler of the framework's calls into Lua (GameManager.SetCustomerErrorFunc).
function __G_TRACKBACK__(message)
  return debug.traceback("demo: " .. tostring(message), 2)
end

-- Asked before the game quits.
function tryToQuit()
  return true
end

PluxoUtil = PluxoUtil or {}
function PluxoUtil.print_func_ref_by_felmar()
  print("demo: no script functions are kept by the framework")
end

print("demo: Agent ready")
