package triggers.account.OnSave;

import com.vellora.core.*;

public class OnSave extends VLTrigger {
    private final DevLogger vllogger;

    public OnSave() {
        super(userInfo);
        this.vllogger = new DevLogger(userInfo);
        // @SOURCE_CONTENT_START
        vllogger.devLogInfo("OnSave trigger start");
        // TODO: implement trigger logic
        // @SOURCE_CONTENT_END
    }
}
