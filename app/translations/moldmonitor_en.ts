<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>AdvanceParamWidget</name>
    <message>
        <source>参数组</source>
        <translation>Parameter groups</translation>
    </message>
    <message>
        <source>参数编辑</source>
        <translation>Editing</translation>
    </message>
    <message>
        <source>新密码</source>
        <translation>New password</translation>
    </message>
    <message>
        <source>确认密码</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>参数开关</source>
        <translation>Switches</translation>
    </message>
    <message>
        <source>启用结果统计</source>
        <translation>Result statistics</translation>
    </message>
    <message>
        <source>选择投影数据文件目录</source>
        <translation>Choose the data folder</translation>
    </message>
    <message>
        <source>网络异常无法访问</source>
        <translation>Network error: server not reachable</translation>
    </message>
    <message>
        <source>正在检查并复制程序包...</source>
        <translation>Checking and copying the program package...</translation>
    </message>
</context>
<context>
    <name>CComp_DialogFrame</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>CameraParamWidget</name>
    <message>
        <source>曝光时间</source>
        <translation>Exposure</translation>
    </message>
    <message>
        <source>发射率</source>
        <translation>Emissivity</translation>
    </message>
    <message>
        <source>增益调节</source>
        <translation>Gain</translation>
    </message>
    <message>
        <source>反射温度</source>
        <translation>Reflected temp.</translation>
    </message>
    <message>
        <source>清晰度</source>
        <translation>Sharpness</translation>
    </message>
    <message>
        <source>大气温度</source>
        <translation>Ambient temp.</translation>
    </message>
    <message>
        <source>真实度</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>温度范围</source>
        <translation>Temp. range</translation>
    </message>
    <message>
        <source>目标距离</source>
        <translation>Distance</translation>
    </message>
    <message>
        <source>水平镜像</source>
        <translation>Flip horizontal</translation>
    </message>
    <message>
        <source>垂直镜像</source>
        <translation>Flip vertical</translation>
    </message>
    <message>
        <source>排序</source>
        <translation>Order</translation>
    </message>
</context>
<context>
    <name>CameraRegionEditor</name>
    <message>
        <source>温度补偿</source>
        <translation>Temp. offset</translation>
    </message>
    <message>
        <source>温度类型</source>
        <translation>Temp. type</translation>
    </message>
</context>
<context>
    <name>CameraReportForm_Model</name>
    <message>
        <source>斑点检测</source>
        <translation>Spot check</translation>
    </message>
    <message>
        <source>忽略区域</source>
        <translation>Ignore area</translation>
    </message>
    <message>
        <source>目标定位</source>
        <translation>Locate target</translation>
    </message>
    <message>
        <source>黑斑面积</source>
        <translation>Black area</translation>
    </message>
    <message>
        <source>白斑面积</source>
        <translation>White area</translation>
    </message>
    <message>
        <source>相似度</source>
        <translation>Similarity</translation>
    </message>
    <message>
        <source>白斑个数</source>
        <translation>White spots</translation>
    </message>
    <message>
        <source>温度报警</source>
        <translation>Temp. alarm</translation>
    </message>
    <message>
        <source>角度矫正</source>
        <translation>Angle correction</translation>
    </message>
    <message>
        <source>缺陷检测</source>
        <translation>Defect check</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>检测工具</source>
        <translation>Tool</translation>
    </message>
    <message>
        <source>下限</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>上限</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>检测值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
</context>
<context>
    <name>CameraWgtBox</name>
    <message>
        <source>相机%1</source>
        <translation>Camera %1</translation>
    </message>
    <message>
        <source>图片信息</source>
        <translation>Image info</translation>
    </message>
</context>
<context>
    <name>CycleController</name>
    <message>
        <source>手动设置开始检测</source>
        <translation>Detection started by hand</translation>
    </message>
    <message>
        <source>确定要停止检测吗？</source>
        <translation>Stop detection?</translation>
    </message>
    <message>
        <source>手动设置停止检测</source>
        <translation>Detection stopped by hand</translation>
    </message>
    <message>
        <source>警告：成品检测没有启用！</source>
        <translation>Warning: product detection is off!</translation>
    </message>
</context>
<context>
    <name>DateTimePickers</name>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>yyyy年MM月dd日</source>
        <translation>yyyy-MM-dd</translation>
    </message>
    <message>
        <source>时</source>
        <translation>h</translation>
    </message>
    <message>
        <source>分</source>
        <translation>m</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>s</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>开始日期</source>
        <translation>Start date</translation>
    </message>
    <message>
        <source>开始时间</source>
        <translation>Start time</translation>
    </message>
    <message>
        <source>结束日期</source>
        <translation>End date</translation>
    </message>
    <message>
        <source>结束时间</source>
        <translation>End time</translation>
    </message>
    <message>
        <source>日期检索错误!
是否重新检索</source>
        <translation>Wrong date range!
Search again?</translation>
    </message>
    <message>
        <source>修改日期</source>
        <translation>Set date</translation>
    </message>
    <message>
        <source>修改时间</source>
        <translation>Set time</translation>
    </message>
</context>
<context>
    <name>DottomDockWidget</name>
    <message>
        <source>重新取样</source>
        <translation>Resample</translation>
    </message>
    <message>
        <source>停止检测</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>开始检测</source>
        <translation>Start</translation>
    </message>
</context>
<context>
    <name>ExportProgressBox</name>
    <message>
        <source>上一个导出任务未完成</source>
        <translation>The previous export is still running</translation>
    </message>
    <message>
        <source>请先选择导出路径</source>
        <translation>Choose a folder to export to first</translation>
    </message>
    <message>
        <source>确定是否导出</source>
        <translation>Export now?</translation>
    </message>
    <message>
        <source>数据导出完成</source>
        <translation>Export complete</translation>
    </message>
</context>
<context>
    <name>ImagePickForm</name>
    <message>
        <source>·图片类型</source>
        <translation>·Image</translation>
    </message>
    <message>
        <source>模板</source>
        <translation>Templates</translation>
    </message>
    <message>
        <source>实时画面</source>
        <translation>Live</translation>
    </message>
    <message>
        <source>最近NG</source>
        <translation>Last NG</translation>
    </message>
    <message>
        <source>OK记录</source>
        <translation>OK images</translation>
    </message>
    <message>
        <source>NG记录</source>
        <translation>NG images</translation>
    </message>
    <message>
        <source>%1号相机</source>
        <translation>Camera %1</translation>
    </message>
    <message>
        <source>全部相机</source>
        <translation>All cameras</translation>
    </message>
    <message>
        <source>·相机</source>
        <translation>·Camera</translation>
    </message>
    <message>
        <source>%1检测</source>
        <translation>%1 check</translation>
    </message>
    <message>
        <source>·检测类型</source>
        <translation>·Detection</translation>
    </message>
</context>
<context>
    <name>InputOutputParamWidget</name>
    <message>
        <source>报警时长</source>
        <translation>Alarm time</translation>
    </message>
    <message>
        <source>参数开关</source>
        <translation>Switches</translation>
    </message>
    <message>
        <source>参数调整</source>
        <translation>Adjustment</translation>
    </message>
    <message>
        <source>检测信号分离</source>
        <translation>Separate check signals</translation>
    </message>
    <message>
        <source>温度检测报警不停机</source>
        <translation>Temp. alarm does not stop machine</translation>
    </message>
    <message>
        <source>系统功能</source>
        <translation>Machine</translation>
    </message>
    <message>
        <source>  标准</source>
        <translation>  Standard</translation>
    </message>
    <message>
        <source> 双色机</source>
        <translation> Two-color</translation>
    </message>
    <message>
        <source> 转盘机</source>
        <translation> Turntable</translation>
    </message>
    <message>
        <source>通讯端口</source>
        <translation>Serial port</translation>
    </message>
</context>
<context>
    <name>Main_MenuBtnWidget</name>
    <message>
        <source>系统参数</source>
        <translation>System</translation>
    </message>
    <message>
        <source>区域设置</source>
        <translation>Regions</translation>
    </message>
    <message>
        <source>生产统计</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>温度波形图</source>
        <translation>Temp. chart</translation>
    </message>
    <message>
        <source>模腔手动抓拍</source>
        <translation>Mold snap</translation>
    </message>
    <message>
        <source>成品手动抓拍</source>
        <translation>Product snap</translation>
    </message>
</context>
<context>
    <name>MultipleBtnGroup</name>
    <message>
        <source>相机%1</source>
        <translation>Camera %1</translation>
    </message>
    <message>
        <source>所有相机</source>
        <translation>All cameras</translation>
    </message>
</context>
<context>
    <name>NumberKeyPad</name>
    <message>
        <source>退格</source>
        <translation>Del</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>RegionChangeLog</name>
    <message>
        <source>角度矫正</source>
        <translation>Angle correction</translation>
    </message>
</context>
<context>
    <name>RegionEditorSession</name>
    <message>
        <source>实时画面</source>
        <translation>Live</translation>
    </message>
</context>
<context>
    <name>RegionSetSaver</name>
    <message>
        <source>是否保存参数的修改？</source>
        <translation>Save the changed parameters?</translation>
    </message>
</context>
<context>
    <name>ResultDialogParts</name>
    <message>
        <source>相机号</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>检测号</source>
        <translation>Detection</translation>
    </message>
    <message>
        <source>区域号</source>
        <translation>Region</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>日期时间</source>
        <translation>Date/time</translation>
    </message>
</context>
<context>
    <name>ScreenTexts</name>
    <message>
        <source>成品</source>
        <translation>Prod</translation>
    </message>
    <message>
        <source>模腔</source>
        <translation>Mold</translation>
    </message>
    <message>
        <source>左成品</source>
        <translation>L prod</translation>
    </message>
    <message>
        <source>左模腔</source>
        <translation>L mold</translation>
    </message>
    <message>
        <source>右成品</source>
        <translation>R prod</translation>
    </message>
    <message>
        <source>右模腔</source>
        <translation>R mold</translation>
    </message>
    <message>
        <source>取样中</source>
        <translation>Sampling</translation>
    </message>
    <message>
        <source>停止中</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>检测中</source>
        <translation>Detecting</translation>
    </message>
    <message>
        <source>检测完</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>%1号相机 %2 %3</source>
        <translation>Camera %1 %2 %3</translation>
    </message>
    <message>
        <source>帧率 </source>
        <translation>FPS </translation>
    </message>
    <message>
        <source>NG数 </source>
        <translation>NG </translation>
    </message>
    <message>
        <source>总数 </source>
        <translation>Total </translation>
    </message>
    <message>
        <source>周期%1秒</source>
        <translation>Cycle%1s</translation>
    </message>
    <message>
        <source>未变</source>
        <translation>unchanged</translation>
    </message>
    <message>
        <source>保持</source>
        <translation>held</translation>
    </message>
</context>
<context>
    <name>StatisticsWidget</name>
    <message>
        <source>时间检索不能为空</source>
        <translation>Choose a time range first</translation>
    </message>
    <message>
        <source>数据加载中</source>
        <translation>Loading data</translation>
    </message>
    <message>
        <source>生产统计</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>导出数据</source>
        <translation>Export</translation>
    </message>
</context>
<context>
    <name>SystemParamApply</name>
    <message>
        <source>半自動</source>
        <translation>Semi-auto</translation>
    </message>
    <message>
        <source>启用成品检测</source>
        <translation>Product detection</translation>
    </message>
    <message>
        <source>运动矫正</source>
        <translation>Motion correction</translation>
    </message>
    <message>
        <source>模腔参数同步成品参数</source>
        <translation>Mold uses product settings</translation>
    </message>
    <message>
        <source>模板自动更新</source>
        <translation>Auto-update templates</translation>
    </message>
    <message>
        <source>角度矫正</source>
        <translation>Angle correction</translation>
    </message>
    <message>
        <source>启用密码保护</source>
        <translation>Password protection</translation>
    </message>
    <message>
        <source>报警时长</source>
        <translation>Alarm time</translation>
    </message>
    <message>
        <source>一次延时</source>
        <translation>1st delay</translation>
    </message>
    <message>
        <source>二次延时</source>
        <translation>2nd delay</translation>
    </message>
    <message>
        <source>系统功能</source>
        <translation>Machine</translation>
    </message>
    <message>
        <source>检测信号分离</source>
        <translation>Separate check signals</translation>
    </message>
    <message>
        <source>温度检测报警不停机</source>
        <translation>Temp. alarm does not stop machine</translation>
    </message>
    <message>
        <source>启用结果统计</source>
        <translation>Result statistics</translation>
    </message>
</context>
<context>
    <name>SystemParamCommands</name>
    <message>
        <source>确定要清零计数吗？</source>
        <translation>Reset the counts?</translation>
    </message>
    <message>
        <source>检测计数已被清零</source>
        <translation>Detection counts reset</translation>
    </message>
</context>
<context>
    <name>SystemParamDialog</name>
    <message>
        <source>参数设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>系统参数</source>
        <translation>System</translation>
    </message>
    <message>
        <source>相机参数</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>输入输出</source>
        <translation>IO</translation>
    </message>
    <message>
        <source>高级参数</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <source>操作记录</source>
        <translation>Record</translation>
    </message>
</context>
<context>
    <name>SystemParamWidget</name>
    <message>
        <source>秒</source>
        <translation>s</translation>
    </message>
    <message>
        <source>延时参数</source>
        <translation>Delays</translation>
    </message>
    <message>
        <source>成品延時</source>
        <translation>Product delay</translation>
    </message>
    <message>
        <source>模腔延时</source>
        <translation>Mold delay</translation>
    </message>
    <message>
        <source>一次延时</source>
        <translation>1st delay</translation>
    </message>
    <message>
        <source>二次延时</source>
        <translation>2nd delay</translation>
    </message>
    <message>
        <source>NG时自动重检次数</source>
        <translation>Re-checks on NG</translation>
    </message>
    <message>
        <source>模腔重檢</source>
        <translation>Mold re-checks</translation>
    </message>
    <message>
        <source>功能设置</source>
        <translation>Functions</translation>
    </message>
    <message>
        <source>过滤尺寸</source>
        <translation>Filter size</translation>
    </message>
    <message>
        <source>报警面积</source>
        <translation>Alarm area</translation>
    </message>
    <message>
        <source>参数开关</source>
        <translation>Switches</translation>
    </message>
    <message>
        <source>启用成品检测</source>
        <translation>Product detection</translation>
    </message>
    <message>
        <source>半自動</source>
        <translation>Semi-auto</translation>
    </message>
    <message>
        <source>运动矫正</source>
        <translation>Motion correction</translation>
    </message>
    <message>
        <source>模腔参数同步成品参数</source>
        <translation>Mold uses product settings</translation>
    </message>
    <message>
        <source>启用密码保护</source>
        <translation>Password protection</translation>
    </message>
    <message>
        <source>模板自动更新</source>
        <translation>Auto-update templates</translation>
    </message>
    <message>
        <source>参数管理</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>清零</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>计数清零</source>
        <translation>Reset counts</translation>
    </message>
    <message>
        <source>系统语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>电源管理</source>
        <translation>Power</translation>
    </message>
    <message>
        <source>关闭电源</source>
        <translation>Power off</translation>
    </message>
</context>
<context>
    <name>TemperatureChartWidget</name>
    <message>
        <source>时间检索不能为空</source>
        <translation>Choose a time range first</translation>
    </message>
    <message>
        <source>温度波形图</source>
        <translation>Temp. chart</translation>
    </message>
    <message>
        <source>数据加载中</source>
        <translation>Loading data</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>定时记录</source>
        <translation>Record every</translation>
    </message>
    <message>
        <source>分钟</source>
        <translation>min</translation>
    </message>
    <message>
        <source>导出数据</source>
        <translation>Export</translation>
    </message>
</context>
<context>
    <name>TemperatureCurves</name>
    <message>
        <source>相机:%1_%2_区域:%3</source>
        <translation>Cam %1_%2_Region %3</translation>
    </message>
    <message>
        <source>成品检测</source>
        <translation>Product check</translation>
    </message>
    <message>
        <source>模腔检测</source>
        <translation>Mold check</translation>
    </message>
    <message>
        <source>相机:0_没有检测_区域:0</source>
        <translation>Cam 0_no detection_Region 0</translation>
    </message>
</context>
<context>
    <name>TemplateLibrary</name>
    <message>
        <source>模板数 %1 / %2   %3</source>
        <translation>Template %1 / %2   %3</translation>
    </message>
    <message>
        <source>NG记录共0张图片</source>
        <translation>NG images: none</translation>
    </message>
    <message>
        <source>OK记录共0张图片</source>
        <translation>OK images: none</translation>
    </message>
    <message>
        <source>NG记录共%1张图片 当前为第%2张 %3</source>
        <translation>NG images: %1, showing no. %2  %3</translation>
    </message>
    <message>
        <source>OK记录共%1张图片 当前为第%2张 %3</source>
        <translation>OK images: %1, showing no. %2  %3</translation>
    </message>
</context>
<context>
    <name>VaReZerudu</name>
    <message>
        <source>系统正在初始化，请稍后......</source>
        <translation>Starting up, please wait...</translation>
    </message>
    <message>
        <source>生产统计未启用
请前往高级参数设置</source>
        <translation>Statistics are off
Turn them on in Advanced</translation>
    </message>
    <message>
        <source>数据还未加载完成..</source>
        <translation>Data still loading..</translation>
    </message>
    <message>
        <source>温度波形图未启用
请前往高级参数设置</source>
        <translation>Temperature chart is off
Turn it on in Advanced</translation>
    </message>
</context>
<context>
    <name>VersionDownloadDialog</name>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>上一页</source>
        <translation>Prev</translation>
    </message>
    <message>
        <source>下一页</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>是否开始下载该版本?</source>
        <translation>Download this version?</translation>
    </message>
    <message>
        <source>下载中...</source>
        <translation>Downloading...</translation>
    </message>
    <message>
        <source>下载中... %1%</source>
        <translation>Downloading... %1%</translation>
    </message>
    <message>
        <source>下载成功
重启后自动更新</source>
        <translation>Download complete
Updates after restart</translation>
    </message>
    <message>
        <source>下载失败</source>
        <translation>Download failed</translation>
    </message>
    <message>
        <source>版本库</source>
        <translation>Versions</translation>
    </message>
    <message>
        <source>正在读取版本库...</source>
        <translation>Reading the versions...</translation>
    </message>
</context>
<context>
    <name>Warnbox</name>
    <message>
        <source>警告提示</source>
        <translation>Warning</translation>
    </message>
</context>
<context>
    <name>WidgetChangeCamera</name>
    <message>
        <source>相机排序</source>
        <translation>Camera order</translation>
    </message>
</context>
<context>
    <name>cancelbtn</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>inputbox</name>
    <message>
        <source>输入框</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>请输入密码</source>
        <translation>Enter password</translation>
    </message>
</context>
<context>
    <name>mCustomPlot</name>
    <message>
        <source>实时</source>
        <translation>Live</translation>
    </message>
    <message>
        <source>还原</source>
        <translation>Reset view</translation>
    </message>
    <message>
        <source>区域移动</source>
        <translation>Pan</translation>
    </message>
    <message>
        <source>隐藏标签</source>
        <translation>Hide labels</translation>
    </message>
    <message>
        <source>温度°C</source>
        <translation>Temp. °C</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>区域放大</source>
        <translation>Zoom area</translation>
    </message>
    <message>
        <source>显示标签</source>
        <translation>Show labels</translation>
    </message>
    <message>
        <source>日期:%1
温度:%2</source>
        <translation>Date: %1
Temp: %2</translation>
    </message>
</context>
<context>
    <name>okbtn</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>tipbox</name>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
</context>
</TS>
