package classes.Foo;

import com.vellora.core.*;

// Local editor package only; Vellora injects the runtime package and imports at publish time.
// @SOURCE_CONTENT_START
public class Foo {
    private final UserInfo userInfo;
    private final VLService cs;
    private final DevLogger logger;

    public Foo(UserInfo userInfo) {
        this(userInfo, new VLService(userInfo));
    }

    public Foo(UserInfo userInfo, VLService cs) {
        this.userInfo = userInfo;
        this.cs = cs;
        this.logger = new DevLogger(userInfo);
    }

    public Object execute() {
        logger.devLogInfo("Foo.execute start");
        // TODO: implement business logic
        return null;
    }
}
// @SOURCE_CONTENT_END
